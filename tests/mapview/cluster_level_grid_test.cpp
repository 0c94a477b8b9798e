#include "mapview/cluster_level_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace mapview {
namespace {

constexpr double kRadius = 120;

// What a plain model of the level holds for each marker that has arrived.
struct Held {
    enum Kind { Nothing, Lone, Anchor, Member } kind = Nothing;
    int cluster = -1;
};

// The nearest object of one kind by a scan of every marker placed so far.
ClusterLevelGrid::Found plainNearest(const std::vector<WorldPoint>& world,
                                     const std::vector<int>& markers, const std::vector<Held>& held,
                                     int from, double scale, bool clusters) {
    ClusterLevelGrid::Found best;
    for (const int m : markers) {
        const Held h = held[m];
        if (h.kind != (clusters ? Held::Anchor : Held::Lone))
            continue;
        const double dx = world[m].x * scale - world[from].x * scale;
        const double dy = world[m].y * scale - world[from].y * scale;
        const double d = dx * dx + dy * dy;
        const int id = clusters ? h.cluster : m;
        if (d <= kRadius * kRadius &&
            (d < best.distanceSq || (d == best.distanceSq && id < best.id)))
            best = {id, d};
    }
    return best;
}

// Points of a level, inside the world: clumps, duplicates, loners, and points at exactly the
// radius from another and just beyond it (exact in binary at this scale).
std::vector<WorldPoint> levelPoints(std::mt19937& random, int count, double scale) {
    const double px = 1 / scale;  // one pixel in world units
    std::uniform_real_distribution<double> spread(0.5, 0.5 + 4000 * px);
    std::normal_distribution<double> clump(0, 60 * px);
    std::vector<WorldPoint> points;
    for (int k = 0; static_cast<int>(points.size()) < count; ++k) {
        const WorldPoint centre{spread(random), spread(random)};
        points.push_back(centre);
        switch (k % 4) {
            case 0:
                points.push_back({centre.x + clump(random), centre.y + clump(random)});
                points.push_back({centre.x + clump(random), centre.y + clump(random)});
                break;
            case 1:
                points.push_back(centre);
                break;
            case 2: {
                const WorldPoint border{0.5 + 6000 * px, 0.5 + 240 * k * px};
                points.push_back(border);
                points.push_back({border.x + kRadius * px, border.y});
                points.push_back({border.x, border.y - kRadius * px});
                points.push_back({border.x - kRadius * px, border.y + px / 64});
                break;
            }
            default:
                break;
        }
    }
    points.resize(count);
    return points;
}

// The grid finds what a plain scan finds while a level fills as the clustering fills it: lone
// markers, clusters made at a lone marker's slot, members that no search sees. Every third
// marker of the world stays out of the level, as the markers that stopped above do.
TEST(ClusterLevelGrid, FindsWhatAPlainScanFinds) {
    struct Case {
        int points;
        int level;
    };
    // Large before small, on one grid: a level reuses the buffers of the one before.
    const Case cases[] = {{3000, 20}, {1200, 14}, {400, 10}, {150, 8}, {2, 8}, {0, 5}};
    std::mt19937 random(27);
    ClusterLevelGrid grid;
    int atTheRadius = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points at level " << c.level);
        const double scale = 256 * std::ldexp(1.0, c.level);
        const std::vector<WorldPoint> world = levelPoints(random, c.points, scale);
        for (const WorldPoint& p : world)
            ASSERT_TRUE(p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1);
        std::vector<int> markers;
        for (int m = 0; m < c.points; ++m) {
            if (m % 3 != 2)
                markers.push_back(m);
        }
        grid.reset(markers, world, scale, kRadius);
        std::vector<Held> held(world.size());
        int clusters = 0;
        for (std::size_t a = 0; a < markers.size(); ++a) {
            const int marker = markers[a];
            const int slot = grid.slotOf(a);
            ASSERT_EQ(grid.slotOfMarker(marker), slot);
            ClusterLevelGrid::Found cluster, lone;
            grid.nearest(a, kRadius * kRadius, cluster, lone);
            const auto plainCluster = plainNearest(world, markers, held, marker, scale, true);
            const auto plainLone = plainNearest(world, markers, held, marker, scale, false);
            ASSERT_EQ(cluster.id, plainCluster.id) << "marker " << marker;
            ASSERT_EQ(cluster.distanceSq, plainCluster.distanceSq) << "marker " << marker;
            ASSERT_EQ(lone.id, plainLone.id) << "marker " << marker;
            ASSERT_EQ(lone.distanceSq, plainLone.distanceSq) << "marker " << marker;
            atTheRadius += cluster.distanceSq == kRadius * kRadius;
            atTheRadius += lone.distanceSq == kRadius * kRadius;

            int joined = cluster.id;
            if (joined < 0 && lone.id >= 0) {
                joined = clusters++;
                grid.placeCluster(grid.slotOfMarker(lone.id), joined);
                held[lone.id] = {Held::Anchor, joined};
            }
            if (joined >= 0) {
                grid.join(slot, joined);
                held[marker] = {Held::Member, joined};
            } else {
                grid.placeLone(slot, marker);
                held[marker] = {Held::Lone, -1};
            }
        }
        for (const int m : markers) {
            const int expected = held[m].kind == Held::Lone ? -1 : held[m].cluster;
            EXPECT_EQ(grid.clusterAt(grid.slotOfMarker(m)), expected) << "marker " << m;
        }
    }
    EXPECT_GT(atTheRadius, 0) << "the points should reach the radius exactly";
}

}  // namespace
}  // namespace mapview
