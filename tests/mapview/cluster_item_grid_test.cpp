/*
 * Checks ClusterItemGrid, a spatial lookup over a ClusterIndex's items at each level. forEachIn
 * must report every item whose placeOf lies inside a world box exactly once, and no others; a
 * plain scan of itemsAt serves as the reference. The second test pins placeOf for a badge to the
 * middle of its markers' bounding box. Items are keyed by their cluster flag together with the id,
 * so a cluster and a marker that share an id stay apart.
 */
#include "mapview/cluster_item_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace mapview {
namespace {

using ItemKey = std::pair<bool, int>;

// The grid finds exactly the items that a plain scan of the level finds in the same box.
TEST(ClusterItemGrid, FindsWhatAPlainScanFinds) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0.55, 0.60), y(0.26, 0.31);
    std::vector<WorldPoint> points(600);
    for (auto& p : points)
        p = {x(random), y(random)};
    const ClusterIndex index(points);
    const ClusterItemGrid grid(index);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int level = 1; level <= 21; ++level) {
        for (int round = 0; round < 20; ++round) {
            // Boxes from a few pixels to wider than the world at this level.
            const double size = std::ldexp(unit(random) * 3000, -level - 8);
            const double cx = x(random), cy = y(random);
            const WorldBox box{cx - size, cy - size * 0.6, cx + size, cy + size * 0.6};
            std::set<ItemKey> found, expected;
            grid.forEachIn(level, box, [&](const ClusterItemGrid::Entry& entry) {
                // insert returns false in .second for a duplicate, so an item reported twice fails
                // here.
                EXPECT_TRUE(found.insert({entry.item.isCluster, entry.item.id}).second);
            });
            for (const auto& item : index.itemsAt(level)) {
                const WorldPoint p = grid.placeOf(item);
                // The bounds are inclusive on every side, matching what the grid is expected to
                // report.
                if (p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY)
                    expected.insert({item.isCluster, item.id});
            }
            ASSERT_EQ(found, expected) << "level " << level << " round " << round;
        }
    }
}

TEST(ClusterItemGrid, BadgeStandsAtTheCentreOfItsMarkersBox) {
    const ClusterIndex index({{0.5, 0.5}, {0.5 + 1e-7, 0.5 - 3e-7}, {0.5 + 4e-7, 0.5}});
    const ClusterItemGrid grid(index);
    const auto& items = index.itemsAt(10);
    ASSERT_EQ(items.size(), 1u);
    const WorldPoint place = grid.placeOf(items.front());
    // The x values span 0.5 to 0.5 + 4e-7, giving a middle of 0.5 + 2e-7. The y values span 0.5 -
    // 3e-7 to 0.5, giving 0.5 - 1.5e-7. The mean of the three points would give different values.
    EXPECT_DOUBLE_EQ(place.x, 0.5 + 2e-7);
    EXPECT_DOUBLE_EQ(place.y, 0.5 - 1.5e-7);
}

}  // namespace
}  // namespace mapview
