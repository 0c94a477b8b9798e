#pragma once

// Spherical Web Mercator (EPSG:3857). "World" space is the projected square scaled to
// [0, 1] x [0, 1]: x grows east from longitude -180, y grows south from the top edge.
// Tile space at level z is world space times 2^z; pixel space at a zoom is world times
// 256 * 2^zoom.

#include <QPointF>
#include <optional>

#include "mapview/lat_lng.h"

namespace mapview {

inline constexpr double kMaxLatitude = 85.0511287798;
inline constexpr double kTileSizePx = 256;

// Latitude clamped to the Mercator square; longitude is not wrapped, so the world repeats.
// A position that is not finite has no place in the world.
[[nodiscard]] std::optional<QPointF> latLngToWorld(LatLng position);
[[nodiscard]] LatLng worldToLatLng(QPointF world);

[[nodiscard]] double pixelsPerWorldAtZoom(double zoom);
[[nodiscard]] QPointF worldToTile(QPointF world, int tileZoom);
[[nodiscard]] std::optional<QPointF> latLngToTile(LatLng position, int tileZoom);

}  // namespace mapview
