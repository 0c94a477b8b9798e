// The tile cover of a rotated view against a plain reference: a tile belongs to the cover
// exactly when its square meets the view's quad.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mapview/projection.h"
#include "mapview/tile_cover.h"

namespace mapview {
namespace {

using Quad = std::array<QPointF, 4>;

}  // namespace

// Lets gtest print a TileId as zoom/x/y in failure messages, so set mismatches are readable.
void PrintTo(const TileId& t, std::ostream* os) {
    *os << t.zoom << "/" << t.x << "/" << t.y;
}

namespace {

// Separating-axis test between a convex quad and an axis-aligned square.
bool quadMeetsSquare(const Quad& quad, double left, double top, double side) {
    const Quad square = {QPointF(left, top), QPointF(left + side, top),
                         QPointF(left + side, top + side), QPointF(left, top + side)};
    // Projects both shapes onto the axis and compares their intervals. Touching counts as
    // separated, so a quad ending at x = 3 does not meet a square starting at 3, and tiles that
    // only share an edge with the view stay out.
    auto separated = [](const Quad& a, const Quad& b, QPointF axis) {
        double aMin = 1e300, aMax = -1e300, bMin = 1e300, bMax = -1e300;
        for (const QPointF p : a) {
            const double d = QPointF::dotProduct(p, axis);
            aMin = std::min(aMin, d);
            aMax = std::max(aMax, d);
        }
        for (const QPointF p : b) {
            const double d = QPointF::dotProduct(p, axis);
            bMin = std::min(bMin, d);
            bMax = std::max(bMax, d);
        }
        return aMax <= bMin || bMax <= aMin;
    };
    // The square's two normals plus the normal of each quad edge. For two convex shapes, finding
    // no separating axis among these means they overlap. The axes are unnormalised, which is fine
    // because only the order of the projections is compared.
    std::vector<QPointF> axes = {{1, 0}, {0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const QPointF edge = quad[(i + 1) % 4] - quad[i];
        axes.push_back({-edge.y(), edge.x()});
    }
    return std::none_of(axes.begin(), axes.end(),
                        [&](QPointF axis) { return separated(quad, square, axis); });
}

struct CoverCase {
    const char* name;
    Camera camera;
    int buffer;
};

class TileCoverTest : public testing::TestWithParam<CoverCase> {};

// Builds the reference by testing every tile row against a column span widened by the buffer plus
// 2 on each side. Columns are not wrapped, so across the date line the expected ids can have x
// below 0 or at or past 2^z.
TEST_P(TileCoverTest, MatchesReference) {
    const CoverCase& c = GetParam();
    const MapViewport viewport(c.camera, QSizeF(1920, 1080));
    const int z = tileZoomForZoom(c.camera.zoom);
    Quad quad;
    const auto corners = viewport.screenCornersInWorld();
    for (size_t i = 0; i < 4; ++i)
        quad[i] = worldToTile(corners[i], z);

    double minX = 1e300, maxX = -1e300;
    for (const QPointF p : quad) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
    }
    std::set<TileId> expected;
    for (int y = 0; y < (1 << z); ++y) {
        // Each tile's square is grown by the buffer on all sides. For example, with buffer 1,
        // column 5 is tested as the square from 4 to 7, with side 3.
        for (int x = int(std::floor(minX)) - c.buffer - 2; x <= int(maxX) + c.buffer + 2; ++x) {
            if (quadMeetsSquare(quad, x - c.buffer, y - c.buffer, 1 + 2 * c.buffer))
                expected.insert({z, x, y});
        }
    }
    const std::vector<TileId> cover = tileCover(viewport, z, c.buffer);
    const std::set<TileId> actual(cover.begin(), cover.end());
    // The set is as large as the vector only when no tile repeats.
    EXPECT_EQ(actual.size(), cover.size()) << "no tile twice";
    EXPECT_EQ(actual, expected);

    // Centre first.
    const QPointF centre = worldToTile(viewport.centreWorld(), z);
    // The cover must start with the tile holding the view's centre, found by flooring its tile
    // coordinates.
    ASSERT_FALSE(cover.empty());
    EXPECT_EQ(cover.front(), (TileId{z, int(std::floor(centre.x())), int(std::floor(centre.y()))}));
}

// The cases cover rotation, buffers, a negative bearing, a view at longitude 179.9 that crosses
// the date line, and a zoom of 0.3 that shows the whole world.
INSTANTIATE_TEST_SUITE_P(TileCover, TileCoverTest,
                         testing::ValuesIn(std::vector<CoverCase>{
                             {"north_up", {{60.1695, 24.9354}, 13.4, 0}, 0},
                             {"rotated_30", {{60.1695, 24.9354}, 13.4, 30}, 0},
                             {"rotated_45_with_buffer", {{60.1695, 24.9354}, 12.6, 45}, 1},
                             {"rotated_minus_100_keep_buffer", {{60.1695, 24.9354}, 11, -100}, 2},
                             {"across_the_date_line", {{-16.5, 179.9}, 5.2, 20}, 1},
                             {"whole_world", {{0, 0}, 0.3, 10}, 0},
                         }),
                         [](const auto& info) { return info.param.name; });

// The box counts whole tiles from the floor of the minimum to the floor of the maximum on each
// axis. The quad's cover must stay under 80% of that count.
TEST(TileCover, RotatedViewNeedsFewerTilesThanItsBox) {
    // The reason for covering the quad: the axis-aligned box of a 45-degree view is much larger.
    const MapViewport viewport({{60.1695, 24.9354}, 13, 45}, QSizeF(1920, 1080));
    const auto corners = viewport.screenCornersInWorld();
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const QPointF c : corners) {
        const QPointF t = worldToTile(c, 13);
        minX = std::min(minX, t.x());
        maxX = std::max(maxX, t.x());
        minY = std::min(minY, t.y());
        maxY = std::max(maxY, t.y());
    }
    const double boxTiles =
        (std::floor(maxX) - std::floor(minX) + 1) * (std::floor(maxY) - std::floor(minY) + 1);
    EXPECT_LT(double(tileCover(viewport, 13, 0).size()), 0.8 * boxTiles);
}

// A NaN zoom, a negative zoom, a huge zoom and a NaN bearing must each give a cover of at most
// 1000 tiles with buffer 2, whatever tileZoomForZoom makes of them.
TEST(TileCover, BrokenCamerasGiveBoundedCovers) {
    const double nan = std::nan("");
    for (const Camera camera : {Camera{{60, 24}, nan, 0}, Camera{{60, 24}, -60, 0},
                                Camera{{60, 24}, 1e6, 0}, Camera{{60, 24}, 3, nan}}) {
        SCOPED_TRACE(testing::Message() << camera.zoom << " " << camera.bearingDegrees);
        const MapViewport viewport(camera, QSizeF(800, 600));
        EXPECT_LE(tileCover(viewport, tileZoomForZoom(camera.zoom), 2).size(), 1000u);
    }
}

}  // namespace
}  // namespace mapview
