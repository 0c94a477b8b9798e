#include "utils/src/geo_position.h"

#include <cmath>
#include <cstdio>

#include "utils/src/json_text.h"

double calculateDistanceOfPoints(const GeoPosition& a, const GeoPosition& b) {
    return std::fabs(a.latitude - b.latitude) + std::fabs(a.longitude - b.longitude);
}

namespace {

std::string coordinateText(double degrees) {
    if (!std::isfinite(degrees))
        return numberText(degrees);
    char buffer[400];  // %f of the largest double has 309 digits before the point
    int length = std::snprintf(buffer, sizeof buffer, "%.6f", degrees);
    std::string text(buffer, static_cast<std::size_t>(length));
    while (text.ends_with('0') && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

}  // namespace

std::string positionText(const GeoPosition& position) {
    std::string text = "(";
    text += coordinateText(position.latitude);
    text += ", ";
    text += coordinateText(position.longitude);
    text += ')';
    return text;
}
