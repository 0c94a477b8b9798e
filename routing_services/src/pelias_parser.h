#pragma once

// Reading a Pelias answer (a GeoJSON feature collection) into one record per suggested place.
// An answer is taken whole or not at all: one bad feature fails it.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"

class PeliasParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One suggested place. `position` keeps the answer's order: its latitude slot holds coordinate 0
// (the longitude) and its longitude slot coordinate 1 (the latitude).
class PeliasDataFeature final {
public:
    PeliasDataFeature(GeoPosition position, Json properties);  // traces "New fea: ..."

    // The "label" property, "" when there is none. Throws PeliasParseError when it is not a text.
    [[nodiscard]] std::string get_label() const;
    // The "label" property whatever its value, else `fallback`. Traces either way.
    [[nodiscard]] Json getProperty(const Json& fallback) const;
    [[nodiscard]] std::string toString() const;

    [[nodiscard]] const GeoPosition& getPosition() const { return position; }
    [[nodiscard]] const Json& getProperties() const { return properties; }

private:
    GeoPosition position;
    Json properties;
};

// Serves one answer.
class PeliasParser final {
public:
    // The features in answer order. Throws PeliasParseError, with the reason, for an empty text,
    // a text that is not a JSON object, or a "features" member or feature of the wrong shape.
    std::vector<PeliasDataFeature> do_parse_string(std::string_view text);

private:
    std::vector<PeliasDataFeature> mPeliasDataList;
};

// The same without exceptions, for callers that keep going: either places or an error.
struct PeliasResult {
    std::string error;  // empty when the answer was read
    std::vector<PeliasDataFeature> places;

    [[nodiscard]] bool ok() const { return error.empty(); }
};
[[nodiscard]] PeliasResult parsePeliasAnswer(std::string_view text);
