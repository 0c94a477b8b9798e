#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "utils/src/json/json_object_map.h"

// A parsed JSON value: member order kept, integers and doubles apart; large objects indexed.
using Json = nlohmann::basic_json<IndexedOrderedMap>;

// The plain text form of a value for display and trace lines: strings without quotes, numbers
// as their shortest round-trip decimal ("3.0", "0.1", "1e+21"), objects as "{k: v, k2: v2}",
// arrays as "[a, b]", and true, false, null as such.
[[nodiscard]] std::string jsonValueText(const Json& value);

// Appends jsonValueText(value) to `out`.
void appendJsonValueText(std::string& out, const Json& value);

// A double in that form: the shortest decimal that reads back to the same value, ".0" on whole
// numbers, exponent notation below 1e-6 and from 1e21 on; "NaN", "Infinity", "-Infinity".
[[nodiscard]] std::string numberText(double value);
