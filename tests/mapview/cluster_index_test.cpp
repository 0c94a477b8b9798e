/*
 * Checks ClusterIndex in three ways: against a plain brute-force run of the same greedy rule on
 * stored and random point sets, against fixed per-level item counts on benchmark and edge sets,
 * and on tiny cases such as empty, single and coincident markers. Sets are read as [lat, lon] JSON
 * and turned into unit-square world points by the Web Mercator formula in lonLatToWorld. shapeOf
 * and the reference both reduce a level to a set of sorted marker lists, so the two can be
 * compared without matching cluster ids. expectInvariants then checks that every level holds each
 * marker exactly once and that clusters nest inside parents one level lower.
 */
#include "mapview/cluster_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using mapview::ClusterIndex;
using mapview::WorldPoint;

constexpr double kPi = 3.14159265358979323846;

// Takes latitude first, despite the name. x = lon / 360 + 0.5 maps -180..180 onto 0..1. y = 0.5 -
// ln(tan(pi/4 + lat/2)) / (2 pi) puts the north at 0. For example, lat 0, lon 0 gives (0.5, 0.5).
// The clamp at about 85.05 degrees is where this y reaches 0 or 1, so the poles never give an
// infinite y.
WorldPoint lonLatToWorld(double lat, double lon) {
    lat = std::clamp(lat, -85.0511287798, 85.0511287798);
    const double y = std::log(std::tan(kPi / 4 + lat * kPi / 360));
    return {lon / 360 + 0.5, 0.5 - y / (2 * kPi)};
}

// A [[lat, lon], ...] point set: the edge cases among the fixtures, the others the benchmark's.
std::vector<WorldPoint> loadSet(const std::string& name) {
    // Both folders come from compile-time macros. Names with the edge_ prefix read from the
    // fixtures, and all others from the benchmark data.
    const std::string folder = name.starts_with("edge_")
                                   ? std::string(KELIVISIO_FIXTURES) + "/clusters"
                                   : std::string(KELIVISIO_BENCH_DATA);
    std::ifstream file(folder + "/" + name + ".json");
    const auto points = nlohmann::json::parse(file);
    std::vector<WorldPoint> world;
    // Each entry is [lat, lon], so p[0] is the latitude.
    for (const auto& p : points)
        world.push_back(lonLatToWorld(p[0], p[1]));
    return world;
}

// What a level shows, independent of ids: the sorted marker lists of its clusters, and the lone
// markers as lists of one.
using LevelShape = std::set<std::vector<int>>;

// A set makes the order of itemsAt irrelevant. Equal lists cannot collapse, since expectInvariants
// shows each marker stands once per level.
LevelShape shapeOf(const ClusterIndex& index, int level) {
    LevelShape shape;
    for (const auto& item : index.itemsAt(level)) {
        shape.insert(item.isCluster ? index.markersOf(item.id) : std::vector<int>{item.id});
    }
    return shape;
}

// The same rule written plainly: every object of a level is checked for every marker.
std::vector<LevelShape> referenceClusters(const std::vector<WorldPoint>& markers, int minLevel,
                                          int maxLevel, double radius) {
    // An item standing at one level, either a lone marker or a cluster, anchored in that level's
    // pixels.
    struct Object {
        bool isCluster;
        int id;       // cluster id or marker
        double x, y;  // anchor in pixels
        std::vector<int> markers;
    };
    // The levels of a chain's clusters run downward through parent. markers stays empty until the
    // pass after all insertions fills it.
    struct RefCluster {
        int level;
        int parent;  // -1: none
        std::vector<int> markers;
    };
    std::vector<RefCluster> clusters;
    std::vector<int> markerParent(markers.size(), -1);
    // Indexed directly by level. Entries below minLevel stay empty.
    std::vector<std::vector<Object>> levels(maxLevel + 1);
    // Scales world coordinates by 256 * 2^z, the pixel width of the world at level z. For example,
    // x = 0.5 at z = 1 gives 256.
    auto px = [](const WorldPoint& w, int z) {
        const double s = 256 * std::ldexp(1.0, z);
        return std::pair{w.x * s, w.y * s};
    };
    // Markers go in one by one in input order. Each walks from maxLevel downward and stands alone
    // at every level it passes, until the first level where something lies within reach.
    for (int m = 0; m < static_cast<int>(markers.size()); ++m) {
        for (int z = maxLevel; z >= minLevel; --z) {
            const auto [x, y] = px(markers[m], z);
            const Object* bestCluster = nullptr;
            const Object* bestLone = nullptr;
            // Both best distances start at radius squared, and anything farther is skipped, so a
            // distance of exactly radius still counts. Ties go to the smaller id.
            double dc = radius * radius, dl = radius * radius;
            for (const Object& o : levels[z]) {
                const double d = (o.x - x) * (o.x - x) + (o.y - y) * (o.y - y);
                if (d > radius * radius)
                    continue;
                if (o.isCluster) {
                    if (!bestCluster || d < dc || (d == dc && o.id < bestCluster->id)) {
                        bestCluster = &o;
                        dc = d;
                    }
                } else if (!bestLone || d < dl || (d == dl && o.id < bestLone->id)) {
                    bestLone = &o;
                    dl = d;
                }
            }
            // A cluster in reach wins over a lone marker even if that marker is nearer. The marker
            // joins the cluster and stops, because the cluster already has its ancestors at every
            // lower level.
            if (bestCluster) {
                markerParent[m] = bestCluster->id;
                break;
            }
            // Otherwise the nearest lone marker pairs with this one. A fresh chain of clusters is
            // built from z downward, each new cluster becoming the parent of the one before it.
            if (bestLone) {
                const int other = bestLone->id;
                const int below = markerParent[other];
                // The chain stops just above the cluster that other already belongs to. For
                // example, if other joined a level-8 cluster and the new marker meets it at level
                // 12, clusters are made at levels 12, 11, 10 and 9, and the level-9 one gets the
                // level-8 cluster as its parent.
                const int lowest = below >= 0 ? clusters[below].level + 1 : minLevel;
                int last = -1, top = -1;
                for (int level = z; level >= lowest; --level) {
                    const int id = static_cast<int>(clusters.size());
                    clusters.push_back({level, -1, {}});
                    if (last >= 0)
                        clusters[last].parent = id;
                    if (top < 0)
                        top = id;
                    // At each level of the chain, the lone other is replaced by the new cluster.
                    // The cluster stays anchored at other's own position rather than at a
                    // midpoint.
                    auto& objects = levels[level];
                    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                                 [other](const Object& o) {
                                                     return !o.isCluster && o.id == other;
                                                 }),
                                  objects.end());
                    const auto [ox, oy] = px(markers[other], level);
                    objects.push_back({true, id, ox, oy, {}});
                    last = id;
                }
                clusters[last].parent = below;
                // Both markers point at the top of the chain. Following parents from there reaches
                // a cluster at every lower level.
                markerParent[other] = top;
                markerParent[m] = top;
                break;
            }
            // Nothing in reach at this level, so the marker stands alone here and tries the next
            // lower level.
            levels[z].push_back({false, m, x, y, {}});
        }
    }
    // Markers of every cluster at any depth.
    for (int m = 0; m < static_cast<int>(markers.size()); ++m) {
        // Markers are visited in ascending order, so every cluster's list comes out sorted, as
        // shapeOf expects and std::includes needs.
        for (int c = markerParent[m]; c >= 0; c = clusters[c].parent) {
            clusters[c].markers.push_back(m);
        }
    }
    // The extra entry gives maxLevel + 1, the level above all clustering, where every marker
    // stands alone.
    std::vector<LevelShape> shapes(maxLevel + 2);
    for (int level = minLevel; level <= maxLevel + 1; ++level) {
        for (const RefCluster& c : clusters) {
            if (c.level == level)
                shapes[level].insert(c.markers);
        }
        for (int m = 0; m < static_cast<int>(markers.size()); ++m) {
            // A marker is alone at this level if it never joined a cluster, or if its top cluster
            // lies below this level.
            if (markerParent[m] < 0 || clusters[markerParent[m]].level < level) {
                shapes[level].insert({m});
            }
        }
    }
    return shapes;
}

// Index 0 holds level 1, so the vector lines up with the tables of counts for levels 1 to 20.
std::vector<int> countsPerLevel(const ClusterIndex& index) {
    std::vector<int> counts;
    for (int level = 1; level <= 20; ++level) {
        counts.push_back(static_cast<int>(index.itemsAt(level).size()));
    }
    return counts;
}

// Each level accounts for every marker exactly once, and levels nest.
void expectInvariants(const ClusterIndex& index) {
    const int n = static_cast<int>(index.markers().size());
    // Level 21 is included to check the level above clustering, where every marker should be lone.
    for (int level = 1; level <= 21; ++level) {
        std::vector<int> seen(n, 0);
        for (const auto& item : index.itemsAt(level)) {
            if (item.isCluster) {
                const auto& cluster = index.clusters()[item.id];
                const auto markers = index.markersOf(item.id);
                // The count must equal the marker list's length and be at least 2, since a single
                // marker stands as a lone item and not as a cluster.
                ASSERT_EQ(static_cast<int>(markers.size()), cluster.count);
                ASSERT_GE(cluster.count, 2);
                for (int m : markers) {
                    ++seen[m];
                    // itemOf must agree with itemsAt for every member of the cluster.
                    ASSERT_EQ(index.itemOf(m, level).id, item.id);
                }
                if (cluster.parent >= 0) {
                    const auto& parent = index.clusters()[cluster.parent];
                    // The parent must lie exactly one level lower and hold every marker of its
                    // child.
                    ASSERT_EQ(parent.level, level - 1);
                    const auto outer = index.markersOf(cluster.parent);
                    ASSERT_TRUE(
                        std::includes(outer.begin(), outer.end(), markers.begin(), markers.end()));
                }
            } else {
                ++seen[item.id];
            }
        }
        for (int m = 0; m < n; ++m)
            ASSERT_EQ(seen[m], 1) << "marker " << m << " level " << level;
    }
}

TEST(ClusterIndex, EqualsPlainReferenceOnRealisticSet) {
    const auto markers = loadSet("fin1300");
    const ClusterIndex index(markers);
    // A radius of 120 pixels at levels 1 to 20. reference is indexed by level, so reference[level]
    // lines up with the loop.
    const auto reference = referenceClusters(markers, 1, 20, 120);
    for (int level = 1; level <= 21; ++level) {
        ASSERT_EQ(shapeOf(index, level), reference[level]) << "level " << level;
    }
    expectInvariants(index);
}

TEST(ClusterIndex, EqualsPlainReferenceOnRandomSets) {
    // A fixed seed gives the same 20 sets on every run. n grows from 50 to 240.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::uniform_real_distribution<double> lat(59.8, 60.4), lon(24.0, 25.5);
        std::vector<WorldPoint> markers;
        const int n = 50 + round * 10;
        for (int i = 0; i < n; ++i) {
            // Some duplicates, as real stations share spots.
            if (i > 0 && random() % 10 == 0) {
                // An exact copy of an earlier point exercises zero distances and the id tie-break.
                markers.push_back(markers[random() % markers.size()]);
            } else {
                markers.push_back(lonLatToWorld(lat(random), lon(random)));
            }
        }
        const ClusterIndex index(markers);
        const auto reference = referenceClusters(markers, 1, 20, 120);
        for (int level = 1; level <= 21; ++level) {
            ASSERT_EQ(shapeOf(index, level), reference[level])
                << "round " << round << " level " << level;
        }
        expectInvariants(index);
    }
}

// Per-level counts of Leaflet.markercluster 1.5.3 on the same sets (bench/peers).
TEST(ClusterIndex, MatchesMarkerClusterCountsPerLevel) {
    struct Case {
        const char* set;
        std::vector<int> counts;  // levels 1 to 20
    };
    const std::vector<Case> cases = {
        {"fin1300", {1,    1,    1,    2,    5,    15,   53,   162,  406,  735,
                     1051, 1216, 1277, 1292, 1298, 1300, 1300, 1300, 1300, 1300}},
        {"fin10000", {1,    1,    1,    2,    4,    13,   55,   195,  694,   2031,
                      4385, 6958, 8755, 9631, 9888, 9972, 9994, 9999, 10000, 10000}},
        {"fin100000", {1,     1,     1,     2,     7,     15,    53,    184,   737,   2833,
                       10040, 27500, 52924, 76716, 91598, 97602, 99367, 99824, 99962, 99991}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // These sets have no edge_ prefix, so they load from the benchmark data.
        const ClusterIndex index(loadSet(c.set));
        EXPECT_EQ(countsPerLevel(index), c.counts);
    }
}

TEST(ClusterIndex, EdgeSets) {
    struct Case {
        const char* set;
        std::vector<int> counts;  // levels 1 to 20
    };
    const std::vector<Case> cases = {
        {"edge_boundary120", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"edge_boundary120p", {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"edge_pair3m", std::vector<int>(20, 1)},
        {"edge_identical9", std::vector<int>(20, 1)},
        {"edge_chain12", {1, 1, 1, 1, 1, 1, 1, 2, 3, 6, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
        {"edge_mix", {1, 1, 1, 2, 6, 12, 23, 32, 37, 40, 47, 47, 47, 47, 47, 47, 47, 47, 47, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const ClusterIndex index(loadSet(c.set));
        EXPECT_EQ(countsPerLevel(index), c.counts);
        expectInvariants(index);
        // Above the highest level every marker stands alone.
        EXPECT_EQ(index.itemsAt(21).size(), index.markers().size());
    }
    // With nine identical points, the single item at level 20 is one cluster holding all nine.
    const ClusterIndex identical(loadSet("edge_identical9"));
    const auto& only = identical.itemsAt(20).front();
    ASSERT_TRUE(only.isCluster);
    EXPECT_EQ(identical.clusters()[only.id].count, 9);
}

TEST(ClusterIndex, CountsAddUpAcrossSubClusters) {
    // Three and four markers far apart at level 12 but together at level 5.
    std::vector<WorldPoint> markers;
    for (int i = 0; i < 3; ++i)
        markers.push_back(lonLatToWorld(60.0, 24.0 + i * 1e-4));
    for (int i = 0; i < 4; ++i)
        markers.push_back(lonLatToWorld(60.0, 24.2 + i * 1e-4));
    const ClusterIndex index(markers);
    // Two clusters at level 12. A multiset is used because the order of items is not fixed.
    ASSERT_EQ(index.itemsAt(12).size(), 2u);
    std::multiset<int> counts;
    for (const auto& item : index.itemsAt(12))
        counts.insert(index.clusters()[item.id].count);
    EXPECT_EQ(counts, (std::multiset<int>{3, 4}));
    ASSERT_EQ(index.itemsAt(5).size(), 1u);
    EXPECT_EQ(index.clusters()[index.itemsAt(5).front().id].count, 7);
}

TEST(ClusterIndex, LevelForZoom) {
    const ClusterIndex index;
    struct Case {
        double zoom;
        int level;
    };
    // The cases show the level is the zoom rounded up and clamped to 1..21, with NaN mapping to 1.
    // For example, 13.4 gives 14, 1.01 gives 2 and 25 gives 21.
    for (const Case& c :
         {Case{-3, 1}, Case{0, 1}, Case{0.2, 1}, Case{1, 1}, Case{1.01, 2}, Case{13, 13},
          Case{13.4, 14}, Case{20, 20}, Case{20.5, 21}, Case{25, 21}, Case{std::nan(""), 1}}) {
        EXPECT_EQ(index.levelForZoom(c.zoom), c.level) << c.zoom;
    }
}

TEST(ClusterIndex, EmptyAndSingle) {
    // An empty set yields no items at any level.
    const ClusterIndex empty(std::vector<WorldPoint>{});
    EXPECT_TRUE(empty.itemsAt(5).empty());
    // One marker never forms a cluster, so it stands lone at every level.
    const ClusterIndex single({lonLatToWorld(60, 25)});
    for (int level = 1; level <= 21; ++level) {
        ASSERT_EQ(single.itemsAt(level).size(), 1u);
        EXPECT_FALSE(single.itemsAt(level).front().isCluster);
    }
}

}  // namespace
