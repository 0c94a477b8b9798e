#include "mapview/tile_cover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "mapview/projection.h"

namespace mapview {

namespace {

// A view zoomed far out shows the world many times over; beyond this many columns either side
// of the centre the copies are not drawn.
constexpr int kMaxColumnsFromCentre = 64;

struct Span {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void add(double v) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    [[nodiscard]] bool isEmpty() const { return min > max; }
};

// The x extent of the convex quad between the lines y = top and y = bottom.
Span xSpanInBand(const std::array<QPointF, 4>& quad, double top, double bottom) {
    Span span;
    for (size_t i = 0; i < quad.size(); ++i) {
        const QPointF a = quad[i];
        const QPointF b = quad[(i + 1) % quad.size()];
        if (a.y() >= top && a.y() <= bottom)
            span.add(a.x());
        for (const double line : {top, bottom}) {
            if ((a.y() < line) != (b.y() < line)) {
                const double t = (line - a.y()) / (b.y() - a.y());
                span.add(a.x() + t * (b.x() - a.x()));
            }
        }
    }
    return span;
}

// floor(v) kept within [lo, hi]; far-out or broken coordinates must not overflow an int.
int floorWithin(double v, int lo, int hi) {
    if (!(v >= lo))
        return lo;
    if (!(v <= hi))
        return hi;
    return int(std::floor(v));
}

}  // namespace

int tileZoomForZoom(double zoom) {
    if (!std::isfinite(zoom))
        return 0;
    return static_cast<int>(std::clamp(std::round(zoom), 0.0, double(kMaxNativeTileZoom)));
}

std::vector<TileId> tileCover(const MapViewport& viewport, int tileZoom, int bufferTiles) {
    std::vector<TileId> tiles;
    if (!viewport.camera().isFinite() || tileZoom < 0 || tileZoom > kMaxNativeTileZoom)
        return tiles;
    std::array<QPointF, 4> quad;
    const auto corners = viewport.screenCornersInWorld();
    Span rows;
    for (size_t i = 0; i < quad.size(); ++i) {
        quad[i] = worldToTile(corners[i], tileZoom);
        rows.add(quad[i].y());
    }
    const QPointF centre = worldToTile(viewport.centreWorld(), tileZoom);
    const int lastRow = (1 << tileZoom) - 1;
    const int firstY = std::max(0, floorWithin(rows.min, -1, lastRow + 1) - bufferTiles);
    const int lastY = std::min(lastRow, floorWithin(rows.max, -1, lastRow + 1) + bufferTiles);
    const int centreColumn = floorWithin(centre.x(), -(1 << 30), 1 << 30);
    const int leftmost = centreColumn - kMaxColumnsFromCentre;
    const int rightmost = centreColumn + kMaxColumnsFromCentre;
    for (int y = firstY; y <= lastY; ++y) {
        const Span columns = xSpanInBand(quad, y - bufferTiles, y + 1 + bufferTiles);
        if (columns.isEmpty())
            continue;
        const int firstX =
            std::max(leftmost, floorWithin(columns.min, leftmost, rightmost) - bufferTiles);
        const int lastX = std::min(
            rightmost,
            std::max(firstX, -floorWithin(-columns.max, -rightmost, -leftmost) - 1 + bufferTiles));
        for (int x = firstX; x <= lastX; ++x)
            tiles.push_back({tileZoom, x, y});
    }
    // Centre first, so the middle of the screen fills in before its edges.
    auto distance = [&](const TileId& t) {
        const double dx = t.x + 0.5 - centre.x();
        const double dy = t.y + 0.5 - centre.y();
        return dx * dx + dy * dy;
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const TileId& a, const TileId& b) { return distance(a) < distance(b); });
    return tiles;
}

}  // namespace mapview
