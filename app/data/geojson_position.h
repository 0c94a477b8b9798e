#pragma once

#include <string_view>

#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"

// Reads a [longitude, latitude, ...] array; further elements are ignored. Throws
// std::invalid_argument naming `what` and the fault.
[[nodiscard]] GeoPosition positionFromLonLatArray(const Json& coordinates, std::string_view what);
