#pragma once

#include <optional>
#include <string_view>

#include "utils/src/json_text.h"

// Json::parse(text), value for value and type for type, for a well-formed text nested no deeper
// than `maxNesting` levels, read on a faster path. Nothing for any other text (an error, a byte
// order mark, a number out of range, deeper nesting): that is left to Json::parse, so that its
// errors stay as they are.
[[nodiscard]] std::optional<Json> parseWellFormedJson(std::string_view text, int maxNesting);
