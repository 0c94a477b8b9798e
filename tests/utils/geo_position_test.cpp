/*
 * Tests calculateDistanceOfPoints as the sum of the absolute differences of the two coordinates,
 * and positionText's rounding to between one and six decimals.
 */
#include "utils/src/geo_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CalculateDistanceOfPoints, SumsAbsoluteDegreeDifferences) {
    struct Case {
        GeoPosition a, b;
        double expected;
    };
    // Last case: |-73.05 - 70| + |-13.38 - 27| = 143.05 + 40.38. The order of the points must not
    // change the result even in its last bit.
    for (const Case& c :
         {Case{{60.0, 25.0}, {61.0, 24.0}, 2.0}, Case{{60.5, 24.5}, {60.0, 25.0}, 1.0},
          Case{{60.1695, 24.9354}, {60.1695, 24.9354}, 0.0},
          Case{{-73.05, -13.38}, {70.0, 27.0}, 143.05 + 40.38}}) {
        EXPECT_DOUBLE_EQ(calculateDistanceOfPoints(c.a, c.b), c.expected);
        EXPECT_EQ(calculateDistanceOfPoints(c.a, c.b), calculateDistanceOfPoints(c.b, c.a));
    }
    // Differences of signed zeros must give +0.0, not -0.0.
    EXPECT_FALSE(std::signbit(calculateDistanceOfPoints({-0.0, 0.0}, {0.0, -0.0})));
}

TEST(CalculateDistanceOfPoints, NanGivesNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(calculateDistanceOfPoints({nan, 25.0}, {60.0, 25.0})));
}

TEST(PositionText, OneToSixDecimals) {
    struct Case {
        GeoPosition position;
        const char* expected;
    };
    // Trailing zeros are dropped down to one decimal, so 60.0 stays "60.0". 0.0000004 rounds to
    // "0.0", and 1e21 is written in full, not as an exponent.
    for (const Case& c :
         {Case{{60.1695, 24.9354}, "(60.1695, 24.9354)"}, Case{{60.0, 25.0}, "(60.0, 25.0)"},
          Case{{60.39023804760148, 25.616391299785636}, "(60.390238, 25.616391)"},
          Case{{-73.05, -13.38}, "(-73.05, -13.38)"},
          Case{{105.17203283285589, -153.0}, "(105.172033, -153.0)"},
          Case{{0.0000004, 0.0}, "(0.0, 0.0)"},
          // Rounded from the double's exact value, half-way cases included.
          Case{{0.1234565, 0.0000015}, "(0.123456, 0.000002)"},
          Case{{2.0000005, 179.9999995}, "(2.000001, 180.0)"},
          Case{{-0.0000004, 1e21}, "(-0.0, 1000000000000000000000.0)"}}) {
        EXPECT_EQ(positionText(c.position), c.expected);
    }
    // NaN is written as "NaN".
    EXPECT_EQ(positionText({std::numeric_limits<double>::quiet_NaN(), 1.0}), "(NaN, 1.0)");
}

}  // namespace
