#pragma once

// Map tiles for machines without internet (demos, screenshots, tests): a plain sheet with the
// tile grid, coastline-free, labelled with the tile's address. Not a map.

#include <QByteArray>
#include <optional>

namespace infoserver::services {

// The PNG of tile (z, x, y), or nothing for an address outside the tile pyramid.
[[nodiscard]] std::optional<QByteArray> placeholderTile(int z, int x, int y);

}  // namespace infoserver::services
