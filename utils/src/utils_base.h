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

// A member taken out of a rendered value, with the pretty texts of itself and of its own members
// as they were cut from the value's text: made from it, and handed on beside it.
struct PrettyPart {
    Json value;
    // Its text, empty when none was cut (a value other than an object or array); it stays good
    // until the next call on the PrettyJsonText that cut it.
    std::string_view text;
    // The texts of its members or elements by position, each less the member `omitted` of an
    // object (see PrettyJsonText::take); empty where none was cut.
    std::vector<std::string> memberTexts;
};

// The pretty text of a value (a feed answer), from which the pretty texts of the values in it are
// cut rather than made again: most of a large text is its members' texts, only indented deeper.
// The value is held here from rendering until it is taken apart, so that every text cut is the
// text of what it was cut for; no text is ever looked up by a value.
class PrettyJsonText {
public:
    // Holds `value` and returns do_pretty_json_from_object(value); the places of the texts of the
    // objects and arrays down to two levels inside it (a feed's documents, and their stations)
    // are noted by their places in it.
    const std::string& render(Json value);

    // The value held, as rendered but for the members taken, which are null in it.
    [[nodiscard]] const Json& value() const { return mValue; }

    // The member `key` of the held object, moved out of it with its texts. The texts of its
    // members that are objects are cut less their member `omitted` (which the caller is to take
    // out of them); one is not cut when it holds no such member, or only that one. Nothing when
    // the held value has no member `key`.
    [[nodiscard]] std::optional<PrettyPart> take(std::string_view key,
                                                 std::string_view omitted = {});

    // The value is no longer needed: it is freed with its noted places, and buffers that a large
    // value grew are given back (see kept_buffer.h); those of ordinary ones are kept.
    void done();

private:
    // The text of the noted span `span`, less `omitted` (see take), dedented as it reads on its
    // own, written into `out`. False, and `out` unspecified, when that cut cannot be made.
    [[nodiscard]] bool cut(std::size_t span, std::string_view omitted, std::string& out) const;

    static constexpr std::size_t kTaken = PrettyMemberSpan::kTop - 1;

    Json mValue;
    std::string mText;
    std::string mCut;
    std::vector<PrettyMemberSpan> mMembers;  // in the order of the text
};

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
