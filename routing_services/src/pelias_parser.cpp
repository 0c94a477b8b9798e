/*
 * Turns a Pelias answer text into PeliasDataFeature records. do_parse_string parses the JSON and
 * checks that it is an object with a "features" array. It then builds each feature through
 * featureFrom, which needs object "geometry" and "properties" members and two numeric coordinates.
 * Any shape error throws PeliasParseError naming the place, such as "feature 2". parsePeliasAnswer
 * turns that exception into a PeliasResult, and building a feature or looking up its label writes
 * trace lines.
 */
#include "routing_services/src/pelias_parser.h"

#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/utils_base.h"

namespace {

const char* const kLabel = "label";

// Without the parentheses of positionText: the trace lines put their own around it.
std::string positionPair(const GeoPosition& position) {
    const std::string text = positionText(position);
    return text.substr(1, text.size() - 2);
}

// A missing member throws with `where` in front, for example: feature 3 geometry has no
// "coordinates".
const Json& member(const Json& object, const char* name, const std::string& where) {
    const auto found = object.find(name);
    if (found == object.end())
        throw PeliasParseError(where + " has no \"" + name + "\"");
    return *found;
}

const Json& objectMember(const Json& object, const char* name, const std::string& where) {
    const Json& value = member(object, name, where);
    if (!value.is_object())
        throw PeliasParseError(where + " \"" + name + "\" is " + value.type_name() +
                               ", not an object");
    return value;
}

// `index` must be below coordinates.size(); featureFrom checks for at least two entries before
// asking for 0 and 1, and ignores any further entries.
double coordinate(const Json& coordinates, std::size_t index, const std::string& where) {
    const Json& value = coordinates[index];
    if (!value.is_number())
        throw PeliasParseError(where + " coordinate " + std::to_string(index) + " is " +
                               value.type_name() + ", not a number");
    return value.get<double>();
}

PeliasDataFeature featureFrom(const Json& feature, std::size_t index) {
    const std::string where = "feature " + std::to_string(index);
    if (!feature.is_object())
        throw PeliasParseError(where + " is " + feature.type_name() + ", not an object");
    const Json& geometry = objectMember(feature, "geometry", where);
    const Json& properties = objectMember(feature, "properties", where);
    const Json& coordinates = member(geometry, "coordinates", where + " geometry");
    if (!coordinates.is_array() || coordinates.size() < 2)
        throw PeliasParseError(where + " \"coordinates\" is not an array of two numbers");
    // Elements of a braced list are evaluated left to right, so a bad coordinate 0 is reported
    // before coordinate 1 is looked at.
    return PeliasDataFeature(
        GeoPosition{coordinate(coordinates, 0, where), coordinate(coordinates, 1, where)},
        properties);
}

}  // namespace

// The trace reads this->properties because the parameter `properties` has already been moved from.
PeliasDataFeature::PeliasDataFeature(GeoPosition position, Json properties)
    : position(position), properties(std::move(properties)) {
    traceMe("New fea: ( " + positionPair(this->position) + " ) // " +
            do_pretty_json_from_object(this->properties) + " //");
}

// Answers a copy, either of the found value or of `fallback`.
Json PeliasDataFeature::getProperty(const Json& fallback) const {
    const auto found = properties.find(kLabel);
    if (found != properties.end()) {
        traceMe(std::string("Key found (") + kLabel + ") => // " + jsonValueText(*found) + " //");
        return *found;
    }
    traceMe(std::string("Key not found (") + kLabel + ") => default // " + jsonValueText(fallback) +
            " //");
    return fallback;
}

std::string PeliasDataFeature::get_label() const {
    // A missing label yields "" through the fallback, so only a label that is present but not a
    // string throws, for example a number.
    const Json label = getProperty(Json(""));
    if (!label.is_string())
        throw PeliasParseError(std::string("the \"label\" property is ") + label.type_name() +
                               ", not a text");
    return label.get<std::string>();
}

std::string PeliasDataFeature::toString() const {
    return "Fea: ( " + positionPair(position) + " ) // " + do_pretty_json_from_object(properties) +
           " //";
}

std::vector<PeliasDataFeature> PeliasParser::do_parse_string(std::string_view text) {
    Json answer;
    try {
        // Errors from the JSON reader are rethrown as PeliasParseError carrying the reader's
        // message, so callers catch one type.
        answer = get_json_object_from_string_raw(text);
    } catch (const std::exception& error) {
        throw PeliasParseError(std::string("the answer is not JSON: ") + error.what());
    }
    if (text.empty())
        throw PeliasParseError("the answer is empty");
    if (!answer.is_object())
        throw PeliasParseError(std::string("the answer is ") + answer.type_name() +
                               ", not an object");
    traceMe("Pelias data in JSON Object now....");
    traceMe("Starting to analyze pelias data... /START/ " + do_pretty_json_from_object(answer) +
            " /END/");
    // Throws `the answer has no "features"` when the member is absent.
    const Json& features = member(answer, "features", "the answer");
    if (!features.is_array())
        throw PeliasParseError(std::string("\"features\" is ") + features.type_name() +
                               ", not an array");
    traceMe("mPeliasDataList items: " + std::to_string(features.size()));

    // Built apart, so that a failure hands out none of the features before it.
    std::vector<PeliasDataFeature> parsed;
    parsed.reserve(features.size());
    for (std::size_t i = 0; i < features.size(); ++i)
        parsed.push_back(featureFrom(features[i], i));
    // mPeliasDataList changes only after every feature has been built, so a throw leaves the
    // previous list in place; the caller gets a copy of it.
    mPeliasDataList = std::move(parsed);
    return mPeliasDataList;
}

PeliasResult parsePeliasAnswer(std::string_view text) {
    try {
        // A new parser for each call; any std::exception becomes the error text, with no places.
        return {{}, PeliasParser().do_parse_string(text)};
    } catch (const std::exception& error) {
        return {error.what(), {}};
    }
}
