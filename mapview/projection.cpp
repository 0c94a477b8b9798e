/*
 * Converts between latitude/longitude, the unit world square, tile space and pixel scale.
 * latLngToTile chains latLngToWorld and worldToTile, and keeps the empty result for a position
 * that is not finite.
 */
#include "mapview/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapview {

std::optional<QPointF> latLngToWorld(LatLng position) {
    if (!position.isFinite())
        return std::nullopt;
    // The clamp keeps sinLat below 1, so 1 - sinLat never reaches zero in the log below.
    const double latitude = std::clamp(position.latitude, -kMaxLatitude, kMaxLatitude);
    const double sinLat = std::sin(latitude * std::numbers::pi / 180);
    const double x = position.longitude / 360 + 0.5;
    // Worked example: latitude 0 gives sinLat 0, log(1) = 0 and y = 0.5; longitude 90 gives x =
    // 0.75.
    const double y = 0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * std::numbers::pi);
    return QPointF(x, y);
}

LatLng worldToLatLng(QPointF world) {
    // The inverse of the y formula: y = 0.5 gives n = 0 and latitude 0.
    const double n = std::numbers::pi * (1 - 2 * world.y());
    return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, world.x() * 360 - 180};
}

double pixelsPerWorldAtZoom(double zoom) {
    return kTileSizePx * std::exp2(zoom);
}

QPointF worldToTile(QPointF world, int tileZoom) {
    return world * std::exp2(tileZoom);
}

std::optional<QPointF> latLngToTile(LatLng position, int tileZoom) {
    const auto world = latLngToWorld(position);
    if (!world)
        return std::nullopt;
    return worldToTile(*world, tileZoom);
}

}  // namespace mapview
