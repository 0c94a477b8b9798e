#pragma once

#include <cmath>

namespace mapview {

// A geographic position in degrees, latitude first. The map keeps its own type so that it
// depends on nothing but Qt.
struct LatLng {
    double latitude = 0;
    double longitude = 0;

    [[nodiscard]] bool isFinite() const {
        return std::isfinite(latitude) && std::isfinite(longitude);
    }
    friend bool operator==(const LatLng&, const LatLng&) = default;
};

// A box of latitudes and longitudes; west may be greater than east only if the box is empty.
struct LatLngBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    [[nodiscard]] bool isFinite() const {
        return std::isfinite(south) && std::isfinite(west) && std::isfinite(north) &&
               std::isfinite(east);
    }
};

}  // namespace mapview
