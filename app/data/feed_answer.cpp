/*
 * Turns the information server's answer text into a JSON object and checks its two members: the
 * station document, which may arrive as text and is parsed again, and the camera array. Parse
 * failures become FeedAnswerError with a message, with a hint added when the failure sits on a
 * non-finite literal. Each member is capped at kMaxEntries entries.
 */
#include "app/data/feed_answer.h"

#include <string>

#include "utils/src/utils_base.h"

namespace {

// The bare literal at the parser's error position, when it is one that Python writes for a
// non-finite float; empty otherwise.
std::string_view nonFiniteLiteralAt(std::string_view body, std::size_t errorByte) {
    // The failing character is taken as errorByte - 1, so zero and positions past the end give
    // nothing.
    if (errorByte == 0 || errorByte > body.size())
        return {};
    std::size_t start = errorByte - 1;
    // Walks back over letters and minus signs to the start of the word: for "[1,-inf]" and
    // errorByte 5, start goes from 4 to 3, stops at the comma, and "-inf]" then matches "-inf".
    while (start > 0 && (std::isalpha(static_cast<unsigned char>(body[start - 1])) != 0 ||
                         body[start - 1] == '-')) {
        --start;
    }
    for (std::string_view literal : {"-Infinity", "Infinity", "NaN", "nan", "-inf", "inf"}) {
        if (body.substr(start).starts_with(literal))
            return literal;
    }
    return {};
}

// Each station and camera costs the GUI thread trace lines, a marker and a view when the answer is
// applied; a real answer has about 700 stations and 800 cameras.
constexpr std::size_t kMaxEntries = 20000;

void requireAtMostMaxEntries(const Json& document, std::string_view member, std::string_view what) {
    // Exactly 20000 entries pass; 20001 throws.
    if (document.size() > kMaxEntries) {
        throw FeedAnswerError("\"" + std::string(member) + "\" holds " +
                              std::to_string(document.size()) + " " + std::string(what) +
                              ", more than the " + std::to_string(kMaxEntries) +
                              " that an answer may hold");
    }
}

}  // namespace

Json parseFeedAnswer(std::string_view body) {
    Json answer;
    try {
        answer = parseJsonText(body);
    } catch (const Json::parse_error& error) {
        std::string message = "the answer is not valid JSON: " + std::string(error.what());
        // Only a recognised literal adds the hint; other parse errors keep the parser's message
        // alone.
        if (auto literal = nonFiniteLiteralAt(body, error.byte); !literal.empty()) {
            message += ". It holds a bare " + std::string(literal) +
                       ", which JSON does not allow (Python's json module writes it for a "
                       "missing float); send the string \"NaN\" instead";
        }
        throw FeedAnswerError(message);
    } catch (const JsonNestingError& error) {
        throw FeedAnswerError("the answer is not usable JSON: " + std::string(error.what()));
    }
    if (!answer.is_object()) {
        throw FeedAnswerError("the answer is " + std::string(jsonTypeName(answer)) +
                              ", not a JSON object");
    }
    return answer;
}

Json stationDocumentFrom(Json stationsMember) {
    Json document = stationsMember.is_string()
                        ? get_json_object_from_string(stationsMember.get_ref<const std::string&>())
                        : std::move(stationsMember);
    // The check follows the text conversion, so a text that holds an array or a number is refused
    // too.
    if (!document.is_object()) {
        throw FeedAnswerError("\"stations\" is " + std::string(jsonTypeName(document)) +
                              ", needs an object or a text holding one");
    }
    requireAtMostMaxEntries(document, "stations", "stations");
    return document;
}

Json cameraDocumentFrom(Json camerasMember) {
    // Unlike stations, cameras are never read from a text; a string member is refused.
    if (!camerasMember.is_array()) {
        throw FeedAnswerError("\"cameras\" is " + std::string(jsonTypeName(camerasMember)) +
                              ", needs an array");
    }
    requireAtMostMaxEntries(camerasMember, "cameras", "cameras");
    return camerasMember;
}

std::string_view jsonTypeName(const Json& value) {
    return value.type_name();
}
