#pragma once

// JSON and geometry helpers shared by the whole program.

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "utils/src/geo_position.h"
#include "utils/src/json_parse.h"
#include "utils/src/json_pretty.h"
#include "utils/src/json_repair.h"
#include "utils/src/json_text.h"

// Thrown for a JSON text nested deeper than kMaxJsonNesting; deeper documents would exhaust the
// stack of the recursive printers, and no real answer comes near it.
class JsonNestingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline constexpr int kMaxJsonNesting = 512;

// Standard JSON text with a two-space indent. Throws std::domain_error for a value that JSON
// cannot express (a NaN or infinite double) and nlohmann's type_error for invalid UTF-8.
[[nodiscard]] std::string do_pretty_json_from_object(const Json& value);

// The pretty text of a value (a feed answer), from which the pretty texts of the values in it are
// cut rather than made again: most of a large text is its members' texts, only indented deeper.
class PrettyJsonText {
public:
    // do_pretty_json_from_object(value); the places of the texts of the objects and arrays down
    // to two levels inside it (a feed's documents, and their stations) are noted.
    const std::string& render(const Json& value);

    // do_pretty_json_from_object(value), cut from the rendered text when `value` holds one of
    // those objects or arrays (moved out of it or not). That value must not have changed since it
    // was rendered. The text stays good until the next call; like the rendered text, it is
    // written into a buffer kept from call to call.
    [[nodiscard]] std::string_view of(const Json& value);

    // The same cut, less the member `omitted` of an object that has lost it since it was
    // rendered. Nothing when `value` holds none of the noted objects and arrays, or when the cut
    // cannot be made (the omitted member was the only one).
    [[nodiscard]] std::optional<std::string_view> cut(const Json& value,
                                                      std::string_view omitted = {});

    // The value's texts are no longer asked for: its noted places are forgotten, and buffers that
    // a large value grew are given back (see kept_buffer.h); those of ordinary ones are kept.
    void done();

private:
    // The noted span of the object or array that `value` holds, if it was noted.
    [[nodiscard]] const PrettyMemberSpan* spanOf(const Json& value, std::size_t sizeNow);

    std::string mText;
    std::string mCut;
    std::vector<PrettyMemberSpan> mMembers;  // in the order of the text
    std::size_t mNextMember = 0;             // values are mostly asked for in that order too
};

// do_pretty_json_from_object(value), cut from `answerText`, when given, where it can be (see
// PrettyJsonText::cut; `omitted` is a member that `value` has lost since the answer was rendered).
[[nodiscard]] std::string prettyTextOf(const Json& value, PrettyJsonText* answerText,
                                       std::string_view omitted = {});

// Writes "Json of <label>: // <pretty text> //" as a trace line naming the caller.
void dump_pretty_json_from_object(
    std::string_view label, const Json& value,
    const std::source_location& where = std::source_location::current());

// Parses strict JSON (RFC 8259) without trace lines. Throws nlohmann's parse_error, or
// JsonNestingError.
[[nodiscard]] Json parseJsonText(std::string_view text);

// Parses after prepare_json_string; the empty text gives an empty object ("Json empty.").
// Parse errors reach the caller.
[[nodiscard]] Json get_json_object_from_string(std::string_view text);

// The same without the repair.
[[nodiscard]] Json get_json_object_from_string_raw(std::string_view text);
