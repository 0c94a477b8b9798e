/*
 * Checks convexHull on hand-picked small sets by corner count, and on random sets by testing that
 * every hull corner is one of the input points and that every input lies on the inner side of each
 * hull edge. The inner side is judged with the cross product below.
 */
#include "mapview/convex_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace mapview {
namespace {

// Twice the signed area of triangle o, a, b: positive when the turn from o through a to b is
// counterclockwise in y-up axes, zero when the three are collinear.
double cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

TEST(ConvexHull, SmallCases) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        std::size_t corners;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one_spot_many_times", {{1, 1}, {1, 1}, {1, 1}}, 1},
        {"on_a_line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 2},
        {"square_with_inside_and_edge_points", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}}, 4},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points on an edge are not corners: the line keeps only its two ends, and the square
        // drops its midpoint (1, 0) and its centre.
        EXPECT_EQ(convexHull(c.points).size(), c.corners);
    }
}

// Every point lies inside or on the hull, every corner is one of the points, and the corners turn
// one way round.
TEST(ConvexHull, RandomSetsLieInsideTheirHull) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int round = 0; round < 50; ++round) {
        std::vector<QPointF> points(3 + round);
        for (auto& p : points)
            p = {coordinate(random), coordinate(random)};
        const auto hull = convexHull(points);
        // Random real coordinates are almost never collinear, so three or more points give at
        // least a triangle.
        ASSERT_GE(hull.size(), 3u);
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const QPointF a = hull[i];
            const QPointF b = hull[(i + 1) % hull.size()];
            EXPECT_NE(std::find(points.begin(), points.end(), a), points.end());
            for (const QPointF p : points)
                EXPECT_GE(cross(a, b, p), -1e-12);
        }
    }
}

}  // namespace
}  // namespace mapview
