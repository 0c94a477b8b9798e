#include "utils/src/geo_position.h"

#include <charconv>
#include <cmath>

#include "utils/src/json/json_text.h"

double calculateDistanceOfPoints(const GeoPosition& a, const GeoPosition& b) {
    return std::fabs(a.latitude - b.latitude) + std::fabs(a.longitude - b.longitude);
}

namespace {

std::string coordinateText(double degrees) {
    if (!std::isfinite(degrees))
        return numberText(degrees);
    // Six decimals, rounded exactly as "%.6f" would, without printf's cost: every trace of a
    // marker writes two.
    char buffer[400];  // the largest double has 309 digits before the point
    char* end =
        std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6).ptr;
    std::string text(buffer, end);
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
