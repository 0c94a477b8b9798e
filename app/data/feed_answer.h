#pragma once

// Reading the information server's answer: one JSON object whose "stations" member holds the
// station document (an object, or a text holding one) and whose "cameras" member holds the
// camera document (an array). Both members are optional.

#include <stdexcept>
#include <string_view>

#include "utils/src/json/json_text.h"

class FeedAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses an answer body as strict JSON and requires an object. The error of a body that a
// Python server wrote with a bare NaN or Infinity says so.
[[nodiscard]] Json parseFeedAnswer(std::string_view body);

// The station document of a "stations" member. A text is read with the quote and
// True/False/None repair. Throws FeedAnswerError (or the parser's error) when no object results,
// or one of more than 20,000 stations: applying it would hold the window for seconds.
[[nodiscard]] Json stationDocumentFrom(Json stationsMember);

// The camera document of a "cameras" member. Throws FeedAnswerError unless it is an array of at
// most 20,000 cameras.
[[nodiscard]] Json cameraDocumentFrom(Json camerasMember);

// The name of a value's type as trace lines show it ("object", "array", "string", ...).
[[nodiscard]] std::string_view jsonTypeName(const Json& value);
