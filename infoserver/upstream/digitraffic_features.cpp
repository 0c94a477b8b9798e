/*
 * Helpers shared by the Digitraffic converters: finding the feature array of an answer, reading a
 * GeoJSON point into a GeoPosition, and checking that a position lies on the globe.
 */
#include "infoserver/upstream/digitraffic_features.h"

#include <cmath>

namespace infoserver::upstream {

namespace digitraffic {

const Json* featuresOf(const std::optional<Json>& answer) {
    if (!answer)
        return nullptr;
    const Json* features =
        answer->is_array() ? &*answer : json_members::member(*answer, "features");
    return features && features->is_array() ? features : nullptr;
}

std::optional<GeoPosition> pointOf(const Json* coordinates) {
    if (!coordinates || !coordinates->is_array() || coordinates->size() < 2 ||
        !(*coordinates)[0].is_number() || !(*coordinates)[1].is_number())
        return std::nullopt;
    // GeoJSON gives longitude first, so the first two values are swapped into GeoPosition, and any
    // further value is ignored.
    return GeoPosition{(*coordinates)[1].get<double>(), (*coordinates)[0].get<double>()};
}

bool onGlobe(const GeoPosition& position) {
    // The bounds are inclusive: latitude 90 and longitude -180 both pass.
    return std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
           std::abs(position.latitude) <= 90 && std::abs(position.longitude) <= 180;
}

}  // namespace digitraffic

}  // namespace infoserver::upstream
