/*
 * Checks the screen offsets that fanOutOffsets gives for a count of markers. Below
 * kFanOutSpiralFrom, which the second test pins at 9, they lie on a circle of radius 40 that
 * starts straight to the right. From that count on they run outwards along a spiral, and zero or
 * negative counts give none.
 */
#include "mapview/fan_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mapview {
namespace {

// Distance from the fan's centre: used for an offset's radius, and on the difference of two
// offsets for the gap between neighbours.
double lengthOf(QPointF p) {
    return std::hypot(p.x(), p.y());
}

TEST(FanOut, UpToEightOnACircleFirstToTheRightAtEqualAngles) {
    for (int count = 1; count < kFanOutSpiralFrom; ++count) {
        SCOPED_TRACE(count);
        const auto offsets = fanOutOffsets(count);
        ASSERT_EQ(static_cast<int>(offsets.size()), count);
        EXPECT_NEAR(offsets[0].x(), 40, 1e-9);
        EXPECT_NEAR(offsets[0].y(), 0, 1e-9);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(lengthOf(offsets[i]), 40, 1e-9);
            // Clockwise on screen (y grows downwards), 360 / count degrees apart.
            const double angle = 2 * std::numbers::pi * i / count;
            EXPECT_NEAR(offsets[i].x(), 40 * std::cos(angle), 1e-9);
            EXPECT_NEAR(offsets[i].y(), 40 * std::sin(angle), 1e-9);
        }
    }
}

TEST(FanOut, NineOrMoreOnASpiralOutwardsWithNeighboursApart) {
    EXPECT_EQ(kFanOutSpiralFrom, 9);
    for (int count : {9, 10, 30, 200}) {
        SCOPED_TRACE(count);
        const auto offsets = fanOutOffsets(count);
        ASSERT_EQ(static_cast<int>(offsets.size()), count);
        for (int i = 1; i < count; ++i) {
            // Each offset lies strictly farther out than the one before, which offsets on a circle
            // would fail.
            EXPECT_GT(lengthOf(offsets[i]), lengthOf(offsets[i - 1]));
            // Neighbours keep about the spiral's separation of 28 pixels.
            EXPECT_GT(lengthOf(offsets[i] - offsets[i - 1]), 20);
        }
        // Not a circle: the distances differ.
        EXPECT_GT(lengthOf(offsets.back()) - lengthOf(offsets.front()), 20);
    }
}

TEST(FanOut, NoMarkersNoOffsets) {
    EXPECT_TRUE(fanOutOffsets(0).empty());
    EXPECT_TRUE(fanOutOffsets(-3).empty());
}

}  // namespace
}  // namespace mapview
