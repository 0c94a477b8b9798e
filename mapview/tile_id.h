#pragma once

// One map tile: level and column/row. Columns outside 0 .. 2^zoom - 1 are the same tile in a
// repeated copy of the world; wrapped() names the tile that is fetched and cached.

#include <compare>
#include <cstddef>
#include <functional>

namespace mapview {

inline constexpr int kMaxNativeTileZoom = 19;

struct TileId {
    int zoom = 0;
    int x = 0;
    int y = 0;

    [[nodiscard]] int tilesPerSide() const { return 1 << zoom; }
    [[nodiscard]] bool isInWorld() const {
        return zoom >= 0 && zoom <= kMaxNativeTileZoom && x >= 0 && y >= 0 && x < tilesPerSide() &&
               y < tilesPerSide();
    }
    [[nodiscard]] TileId wrapped() const {
        const int n = tilesPerSide();
        return {zoom, ((x % n) + n) % n, y};
    }
    // The tile `levels` above that contains this one (floor division keeps negative columns).
    [[nodiscard]] TileId ancestor(int levels) const {
        return {zoom - levels, x >> levels, y >> levels};
    }

    friend auto operator<=>(const TileId&, const TileId&) = default;
};

struct TileIdHash {
    std::size_t operator()(const TileId& id) const noexcept {
        return std::hash<long long>()((static_cast<long long>(id.zoom) << 58) ^
                                      (static_cast<long long>(id.x) << 29) ^ id.y);
    }
};

// For Qt's containers (QCache).
inline std::size_t qHash(const TileId& id, std::size_t seed = 0) noexcept {
    return TileIdHash()(id) ^ seed;
}

}  // namespace mapview
