#pragma once

// The fast reader. Its promise: for every text it reads, the value is Json::parse(text)'s, value
// for value, type for type (integer, unsigned, double) and member order; every text it does not
// read it says so, and Json::parse decides (and words the error). It never gives a value where
// Json::parse throws. fuzz/json_differential.cpp holds it to that.

#include <optional>
#include <string_view>

#include "utils/src/json/json_text.h"

// Json::parse(text), value for value and type for type, for a well-formed text nested no deeper
// than `maxNesting` levels, read on a faster path. Nothing for any other text (an error, a byte
// order mark, a number out of range, deeper nesting): that is left to Json::parse, so that its
// errors stay as they are.
[[nodiscard]] std::optional<Json> parseWellFormedJson(std::string_view text, int maxNesting);
