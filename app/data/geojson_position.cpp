/*
 * Reads a position from a GeoJSON-style coordinate array, checking the type, the length and then
 * each number in turn, so the error names the first fault found.
 */
#include "app/data/geojson_position.h"

#include <stdexcept>
#include <string>

GeoPosition positionFromLonLatArray(const Json& coordinates, std::string_view what) {
    const std::string name = "\"" + std::string(what) + "\"";
    if (!coordinates.is_array()) {
        throw std::invalid_argument(name + " is " + std::string(coordinates.type_name()) +
                                    ", not an array [longitude, latitude]");
    }
    if (coordinates.size() < 2) {
        throw std::invalid_argument(name + " has " + std::to_string(coordinates.size()) +
                                    " element(s), needs [longitude, latitude]");
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!coordinates[i].is_number()) {
            throw std::invalid_argument(name + " element " + std::to_string(i) + " is " +
                                        std::string(coordinates[i].type_name()) + ", not a number");
        }
    }
    // Element 1 is passed first and element 0 second, reversing the array's order; in [24.9, 60.2,
    // 15] the 15 is never read.
    return {coordinates[1].get<double>(), coordinates[0].get<double>()};
}
