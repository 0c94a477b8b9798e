#pragma once

#include <string>
#include <string_view>

// Repairs a Python literal (repr of a dict, or json.dumps output) into JSON text.
// Outside strings: a single-quoted string becomes a double-quoted one, and the bare words True,
// False and None become true, false and null; nan and NaN (a missing float) become the string
// "NaN". Text inside strings is never changed, apart from the re-quoting itself.
[[nodiscard]] std::string prepare_json_string(std::string_view text);
