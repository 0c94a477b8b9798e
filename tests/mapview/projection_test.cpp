// Web Mercator against known values: corners of the world, round trips, the latitude clamp,
// input that is not finite, and an outside reference point.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mapview/projection.h"

namespace mapview {
namespace {

// Used only by the test of input that is not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The world square runs from 0 to 1 on both axes, with x growing east from longitude -180 and y
// growing south from kMaxLatitude. Null Island therefore lands in the middle at (0.5, 0.5).
TEST(Projection, WorldCorners) {
    struct Case {
        const char* name;
        LatLng position;
        QPointF world;
    };
    const Case cases[] = {
        {"north_west", {kMaxLatitude, -180}, {0, 0}}, {"north_east", {kMaxLatitude, 180}, {1, 0}},
        {"south_east", {-kMaxLatitude, 180}, {1, 1}}, {"south_west", {-kMaxLatitude, -180}, {0, 1}},
        {"null_island", {0, 0}, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto world = latLngToWorld(c.position);
        ASSERT_TRUE(world);
        EXPECT_NEAR(world->x(), c.world.x(), 1e-9);
        EXPECT_NEAR(world->y(), c.world.y(), 1e-9);
    }
}

// A grid of latitudes from -85 in steps of 8.5 and longitudes from -180 in steps of 22.5. The
// result is dereferenced unchecked, and a return within 1e-9 means that no point on the grid was
// clamped.
TEST(Projection, RoundTrips) {
    for (double latitude = -85; latitude <= 85; latitude += 8.5) {
        for (double longitude = -180; longitude <= 180; longitude += 22.5) {
            SCOPED_TRACE(testing::Message() << latitude << ", " << longitude);
            const LatLng back = worldToLatLng(*latLngToWorld({latitude, longitude}));
            EXPECT_NEAR(back.latitude, latitude, 1e-9);
            EXPECT_NEAR(back.longitude, longitude, 1e-9);
        }
    }
}

// Any latitude past the clamp, even by 1e-6, is pinned to an edge: north gives y = 0 and south
// gives y = 1, while x stays finite.
TEST(Projection, LatitudeBeyondTheSquareIsClamped) {
    // Real feeds carry a latitude of 105.
    for (const double latitude : {105.0, 90.0, kMaxLatitude + 1e-6, -90.0, -105.0}) {
        SCOPED_TRACE(latitude);
        const auto world = latLngToWorld({latitude, 10});
        ASSERT_TRUE(world);
        EXPECT_NEAR(world->y(), latitude > 0 ? 0 : 1, 1e-9);
        EXPECT_TRUE(std::isfinite(world->x()));
    }
}

// A NaN or infinite value in either coordinate gives an empty result from both the world and the
// tile projection.
TEST(Projection, NonFinitePositionIsNotProjected) {
    for (const LatLng position :
         {LatLng{kNaN, 24}, LatLng{60, kNaN}, LatLng{kInf, 24}, LatLng{60, -kInf}}) {
        SCOPED_TRACE(testing::Message() << position.latitude << ", " << position.longitude);
        EXPECT_FALSE(latLngToWorld(position));
        EXPECT_FALSE(latLngToTile(position, 11));
    }
}

// Tile coordinates are world coordinates scaled by 2^11 = 2048. For example, (24.942063 + 180) /
// 360 ≈ 0.56928, and times 2048 that gives 1165.89.
TEST(Projection, HelsinkiMatchesReferenceTileCoordinates) {
    const auto tile = latLngToTile({60.167231, 24.942063}, 11);
    ASSERT_TRUE(tile);
    EXPECT_NEAR(tile->x(), 1165.89, 0.005);
    EXPECT_NEAR(tile->y(), 592.83, 0.005);
}

}  // namespace
}  // namespace mapview
