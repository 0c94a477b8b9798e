#include "mapview/fan_out.h"

#include <cmath>
#include <numbers>

namespace mapview {
namespace {

// Leaflet.markercluster's spiral, scaled by the distance multiplier: it starts this far out,
// keeps about this much arc between neighbours, and widens by this much per turn (times 2 pi).
constexpr double kSpiralStartPx = 11;
constexpr double kSpiralSeparationPx = 28;
constexpr double kSpiralGrowthPx = 5;

std::vector<QPointF> circle(int count) {
    std::vector<QPointF> offsets;
    offsets.reserve(count);
    const double step = 2 * std::numbers::pi / count;
    for (int i = 0; i < count; ++i) {
        offsets.emplace_back(kFanOutCircleRadiusPx * std::cos(i * step),
                             kFanOutCircleRadiusPx * std::sin(i * step));
    }
    return offsets;
}

std::vector<QPointF> spiral(int count) {
    std::vector<QPointF> offsets(count);
    const double separation = kFanOutDistanceMultiplier * kSpiralSeparationPx;
    const double growth = kFanOutDistanceMultiplier * kSpiralGrowthPx * 2 * std::numbers::pi;
    double distance = kFanOutDistanceMultiplier * kSpiralStartPx;
    double angle = 0;
    // The first marker lies innermost; each next one a separation further along the arc.
    for (int i = 0; i < count; ++i) {
        angle += separation / distance + i * 0.0005;
        distance += growth / angle;
        offsets[i] = {distance * std::cos(angle), distance * std::sin(angle)};
    }
    return offsets;
}

}  // namespace

std::vector<QPointF> fanOutOffsets(int count) {
    if (count <= 0)
        return {};
    return count < kFanOutSpiralFrom ? circle(count) : spiral(count);
}

}  // namespace mapview
