#pragma once

#include <string_view>

#include "utils/src/json_text.h"

// Json::parse(text), value for value and type for type, with its exceptions. A well-formed text
// takes a faster path; anything else (an error, a byte order mark, a number out of range) is left
// to Json::parse, so that its errors stay as they are.
[[nodiscard]] Json parseJsonQuickly(std::string_view text);
