#include "mapview/neighbour_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace mapview {
namespace {

// The true highest level at which a point has another within the radius, by a plain scan; -1
// when it has none at any level.
int plainHighestLevel(const std::vector<WorldPoint>& points, std::size_t i,
                      const ClusterIndex::Options& options) {
    for (int level = options.maxLevel; level >= options.minLevel; --level) {
        const double scale = options.tileSize * std::ldexp(1.0, level);
        for (std::size_t j = 0; j < points.size(); ++j) {
            const double dx = (points[j].x - points[i].x) * scale;
            const double dy = (points[j].y - points[i].y) * scale;
            if (j != i && dx * dx + dy * dy <= options.radiusPx * options.radiusPx)
                return level;
        }
    }
    return -1;
}

// Never below the truth (the clustering would then go wrong), and at most a level above it for
// points with a near neighbour.
TEST(NeighbourLevels, NeverBelowTheTrueLevel) {
    std::mt19937 random(5);
    const ClusterIndex::Options options;
    for (int round = 0; round < 12; ++round) {
        // Clumps and loners, some duplicates, spread over a few hundred kilometres.
        std::normal_distribution<double> clump(0, std::ldexp(1.0, -12 - round % 6));
        std::uniform_real_distribution<double> spread(0.55, 0.57);
        std::vector<WorldPoint> points;
        for (int c = 0; c < 20; ++c) {
            const WorldPoint centre{spread(random), spread(random) - 0.27};
            for (int k = 0; k < 1 + c % 4; ++k)
                points.push_back({centre.x + clump(random), centre.y + clump(random)});
            if (c % 5 == 0)
                points.push_back(points.back());
        }
        const auto levels = highestNeighbourLevels(points, options);
        ASSERT_EQ(levels.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int truth = plainHighestLevel(points, i, options);
            ASSERT_GE(levels[i], truth) << "round " << round << " point " << i;
            ASSERT_GE(levels[i], options.minLevel);
            ASSERT_LE(levels[i], options.maxLevel);
        }
    }
}

TEST(NeighbourLevels, SmallAndDegenerateSets) {
    const ClusterIndex::Options options;
    EXPECT_TRUE(highestNeighbourLevels({}, options).empty());
    EXPECT_EQ(highestNeighbourLevels({{0.5, 0.5}}, options), std::vector<int>{20});
    EXPECT_EQ(highestNeighbourLevels({{0.5, 0.5}, {0.5, 0.5}}, options),
              (std::vector<int>{20, 20}));
    // Far apart on one line: alone from low levels up.
    const auto line = highestNeighbourLevels({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, options);
    for (int level : line)
        EXPECT_LE(level, 2);
}

}  // namespace
}  // namespace mapview
