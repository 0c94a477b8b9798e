#pragma once

// Which tiles of a level cover a (possibly rotated) viewport.

#include <vector>

#include "mapview/camera.h"
#include "mapview/tile_id.h"

namespace mapview {

// The tile level drawn at a fractional zoom: the nearest level, within the native levels.
[[nodiscard]] int tileZoomForZoom(double zoom);

// Tiles of tileZoom whose square, grown by bufferTiles on every side, meets the viewport's
// four rotated corners; nearest to the centre first. Columns are not wrapped; rows outside the
// world are left out.
[[nodiscard]] std::vector<TileId> tileCover(const MapViewport& viewport, int tileZoom,
                                            int bufferTiles);

}  // namespace mapview
