#pragma once

#include <string>

// A geographic position in degrees, latitude first. Server documents give [longitude, latitude];
// readers swap on reading.
struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const GeoPosition&, const GeoPosition&) = default;
};

// |a.latitude - b.latitude| + |a.longitude - b.longitude| in degrees. Not a ground distance:
// it only ranks candidates. NaN in, NaN out.
[[nodiscard]] double calculateDistanceOfPoints(const GeoPosition& a, const GeoPosition& b);

// "(60.1695, 24.9354)": one to six decimals each, trailing zeros dropped but one kept.
[[nodiscard]] std::string positionText(const GeoPosition& position);
