#pragma once

#include <optional>
#include <string>

#include "utils/src/json_text.h"

// The text of Json::dump(2), byte for byte, written straight into one string. Empty for a value
// that needs dump's own handling: a number that is not finite, a string that is not UTF-8, binary.
[[nodiscard]] std::optional<std::string> prettyJsonText(const Json& value);
