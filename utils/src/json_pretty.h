#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "utils/src/json_text.h"

// The text of Json::dump(2), byte for byte, written straight into one string. Empty for a value
// that needs dump's own handling: a number that is not finite, a string that is not UTF-8, binary.
[[nodiscard]] std::optional<std::string> prettyJsonText(const Json& value);

// Where the text of one object or array inside a value lies in the value's text. It is known by
// its place in the value, never by its address: the value may be moved or freed afterwards.
struct PrettyMemberSpan {
    static constexpr std::size_t kTop = static_cast<std::size_t>(-1);
    std::size_t parent;    // the span of the object or array holding it, or kTop for the value
    std::size_t position;  // its place among the members or elements that hold it
    std::size_t begin;
    std::size_t end;
    std::size_t indent;  // how much deeper than on its own its lines after the first stand
};

// The same, written into `out`, which is cleared first and keeps its capacity: a text rendered
// again and again (one per feed) then grows no new buffer each time. `members`, when given, gets
// the span of every object or array down to `memberLevels` levels inside the value, each before
// those inside it. False, and `out` and `members` unspecified, for a value that needs dump's own
// handling.
[[nodiscard]] bool writePrettyJsonText(const Json& value, std::string& out,
                                       std::vector<PrettyMemberSpan>* members = nullptr,
                                       int memberLevels = 1);
