#include "mapview/cluster_index.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "mapview/cluster_level_grid.h"
#include "mapview/neighbour_levels.h"

namespace mapview {
namespace {

// A cluster as made level by level, from the highest: its number in that order is its index in
// `made`; its id is its number in marker order, given at the end.
struct Made {
    int level;
    int parent;  // as made
    int anchor;
    int maker;  // the marker whose arrival made it
};

// A pair made at a level above, reaching down as long as its earlier marker stood alone.
struct Reach {
    int maker;
    int anchor;
    int child;  // as made
};

// The buffers of a build, kept between builds on one thread: where a fresh page of memory
// costs a fault of several microseconds, the faults of fresh buffers cost more than the
// clustering done in them.
struct Workspace {
    ClusterLevelGrid grid;
    std::vector<int> highest;               // of each marker: see startLevels()
    std::vector<int> startStart, starting;  // the markers by that level, in marker order
    std::vector<int> arriving, passing, merged, idOf;
    std::vector<Made> made;
    std::vector<Reach> reaching, reachingNext;
};

// The rule of ClusterIndex, run one level at a time from the highest: see build().
class LevelByLevel {
public:
    LevelByLevel(Workspace& work, const std::vector<WorldPoint>& markers,
                 const ClusterIndex::Options& options, std::vector<int>& parentOf)
        : mWork(work),
          mMarkers(markers),
          mOptions(options),
          mRadiusSq(options.radiusPx * options.radiusPx),
          mParentOf(parentOf) {
        mWork.made.clear();
        mWork.passing.clear();
        mWork.reaching.clear();
        startLevels();
    }

    void build(int z) {
        arrive(z);
        // In marker order: a pair made above reaches down when its maker's turn comes.
        std::size_t a = 0, r = 0;
        while (a < mWork.arriving.size() || r < mWork.reaching.size()) {
            if (r < mWork.reaching.size() &&
                (a == mWork.arriving.size() || mWork.reaching[r].maker < mWork.arriving[a]))
                reachDown(mWork.reaching[r++], z);
            else
                add(a++, z);
        }
        mWork.reaching.swap(mWork.reachingNext);
    }

    std::vector<ClusterIndex::Cluster> clustersInMarkerOrder();

private:
    void startLevels();
    void arrive(int z);
    void add(std::size_t arrival, int z);
    void reachDown(const Reach& reach, int z);
    int makeCluster(int maker, int anchor, int z);
    // Levels are built from the highest: a marker's first cluster is its parent.
    void noteParent(int marker, int cluster) {
        if (mParentOf[marker] < 0)
            mParentOf[marker] = cluster;
    }

    Workspace& mWork;
    const std::vector<WorldPoint>& mMarkers;
    const ClusterIndex::Options& mOptions;
    const double mRadiusSq;
    std::vector<int>& mParentOf;
};

// Above the level highestNeighbourLevels gives, a marker has nobody within the radius: it starts
// at that level, as if passed down from the levels above.
void LevelByLevel::startLevels() {
    const int minLevel = mOptions.minLevel;
    const int maxLevel = mOptions.maxLevel;
    mWork.startStart.assign(static_cast<std::size_t>(maxLevel) + 2, 0);
    mWork.starting.resize(mMarkers.size());
    highestNeighbourLevels(mMarkers, mOptions, mWork.highest);
    for (int& level : mWork.highest) {
        level = std::clamp(level, minLevel, maxLevel);
        ++mWork.startStart[level + 1];
    }
    for (int z = 1; z <= maxLevel + 1; ++z)
        mWork.startStart[z] += mWork.startStart[z - 1];
    mWork.idOf.assign(mWork.startStart.begin(), mWork.startStart.end() - 1);
    for (int m = 0; m < static_cast<int>(mMarkers.size()); ++m)
        mWork.starting[mWork.idOf[mWork.highest[m]]++] = m;
}

// The markers reaching level z, in marker order: those passed down from above and those
// starting here; the grid laid out for them.
void LevelByLevel::arrive(int z) {
    mWork.merged.clear();
    std::merge(mWork.passing.begin(), mWork.passing.end(),
               mWork.starting.begin() + mWork.startStart[z],
               mWork.starting.begin() + mWork.startStart[z + 1], std::back_inserter(mWork.merged));
    mWork.arriving.swap(mWork.merged);
    mWork.passing.clear();
    mWork.reachingNext.clear();
    mWork.grid.reset(mWork.arriving, mMarkers, mOptions.tileSize * std::ldexp(1.0, z),
                     mOptions.radiusPx);
}

// A marker joins the nearest cluster within the radius; failing that, it makes a new cluster
// with the nearest lone marker within the radius; failing that, it stays alone here and goes
// on to the level below.
void LevelByLevel::add(std::size_t arrival, int z) {
    const int marker = mWork.arriving[arrival];
    const int slot = mWork.grid.slotOf(arrival);
    ClusterLevelGrid::Found cluster;
    ClusterLevelGrid::Found lone;
    mWork.grid.nearest(arrival, mRadiusSq, cluster, lone);
    int joined = cluster.id;
    if (joined < 0 && lone.id >= 0) {
        joined = makeCluster(marker, lone.id, z);
        noteParent(lone.id, joined);
    }
    if (joined >= 0) {
        mWork.grid.join(slot, joined);
        noteParent(marker, joined);
    } else {
        mWork.grid.placeLone(slot, marker);
        if (z > mOptions.minLevel)
            mWork.passing.push_back(marker);
    }
}

// A pair made above is a cluster here too while its anchor stands alone here; once the anchor
// is in a cluster, the pair's cluster above is a child of that one.
void LevelByLevel::reachDown(const Reach& reach, int z) {
    const int holder = mWork.grid.clusterAt(mWork.grid.slotOfMarker(reach.anchor));
    mWork.made[reach.child].parent =
        holder >= 0 ? holder : makeCluster(reach.maker, reach.anchor, z);
}

// A new cluster at level z, anchored at the earlier marker of the pair.
int LevelByLevel::makeCluster(int maker, int anchor, int z) {
    const int id = static_cast<int>(mWork.made.size());
    mWork.made.push_back({z, -1, anchor, maker});
    mWork.grid.placeCluster(mWork.grid.slotOfMarker(anchor), id);
    if (z > mOptions.minLevel)
        mWork.reachingNext.push_back({maker, anchor, id});
    return id;
}

// Ids in marker order: by maker, and for one maker from the highest level, as made. Within a
// level the two orders agree.
std::vector<ClusterIndex::Cluster> LevelByLevel::clustersInMarkerOrder() {
    const int n = static_cast<int>(mMarkers.size());
    mWork.idOf.assign(mMarkers.size() + 1, 0);
    for (const Made& c : mWork.made)
        ++mWork.idOf[c.maker + 1];
    for (int m = 0; m < n; ++m)
        mWork.idOf[m + 1] += mWork.idOf[m];
    for (Made& c : mWork.made)
        c.maker = mWork.idOf[c.maker]++;  // now its id
    std::vector<ClusterIndex::Cluster> clusters(mWork.made.size());
    for (const Made& m : mWork.made)
        clusters[m.maker] = {
            m.level, m.parent >= 0 ? mWork.made[m.parent].maker : -1, m.anchor, 0, {}};
    for (int& parent : mParentOf) {
        if (parent >= 0)
            parent = mWork.made[parent].maker;
    }
    return clusters;
}

}  // namespace

ClusterIndex::ClusterIndex(std::vector<WorldPoint> markers, Options options)
    : mOptions(options), mMarkers(std::move(markers)) {
    build();
    finish();
}

int ClusterIndex::levelForZoom(double zoom) const {
    if (!(zoom > mOptions.minLevel))
        return mOptions.minLevel;  // also NaN
    const double level = std::ceil(zoom);
    if (level > mOptions.maxLevel)
        return mOptions.maxLevel + 1;
    return static_cast<int>(level);
}

// The rule runs marker by marker, but a level depends on the levels above only through the
// markers that reach it and the clusters made above that reach down into it, both in marker
// order. So the levels are built one at a time from the highest, each from those two ordered
// lists: one level's slots in memory at a time, laid out once.
void ClusterIndex::build() {
    mMarkerParent.assign(mMarkers.size(), -1);
    if (mMarkers.empty() || mOptions.maxLevel < mOptions.minLevel)
        return;
    thread_local Workspace work;
    LevelByLevel levels(work, mMarkers, mOptions, mMarkerParent);
    for (int z = mOptions.maxLevel; z >= mOptions.minLevel; --z)
        levels.build(z);
    mClusters = levels.clustersInMarkerOrder();
}

void ClusterIndex::finish() {
    linkChildren();
    sumCountsAndBounds();
    mItemsByLevel.assign(static_cast<std::size_t>(mOptions.maxLevel) + 2, {});
    mItemsReady.assign(static_cast<std::size_t>(mOptions.maxLevel) + 2, false);
}

// Children in compressed rows, keeping creation and list order.
void ClusterIndex::linkChildren() {
    const int clusterCount = static_cast<int>(mClusters.size());
    mChildMarkerStart.assign(clusterCount + 1, 0);
    mChildClusterStart.assign(clusterCount + 1, 0);
    for (int parent : mMarkerParent) {
        if (parent >= 0)
            ++mChildMarkerStart[parent + 1];
    }
    for (const Cluster& cluster : mClusters) {
        if (cluster.parent >= 0)
            ++mChildClusterStart[cluster.parent + 1];
    }
    for (int c = 0; c < clusterCount; ++c) {
        mChildMarkerStart[c + 1] += mChildMarkerStart[c];
        mChildClusterStart[c + 1] += mChildClusterStart[c];
    }
    mChildMarkers.resize(mChildMarkerStart[clusterCount]);
    mChildClusters.resize(mChildClusterStart[clusterCount]);
    {
        std::vector<int> fill(mChildMarkerStart.begin(), mChildMarkerStart.end() - 1);
        for (int m = 0; m < static_cast<int>(mMarkerParent.size()); ++m) {
            if (mMarkerParent[m] >= 0)
                mChildMarkers[fill[mMarkerParent[m]]++] = m;
        }
    }
    {
        std::vector<int> fill(mChildClusterStart.begin(), mChildClusterStart.end() - 1);
        for (int c = 0; c < clusterCount; ++c) {
            if (mClusters[c].parent >= 0)
                mChildClusters[fill[mClusters[c].parent]++] = c;
        }
    }
}

// Counts and bounds, deepest clusters first: a child always has a higher level.
void ClusterIndex::sumCountsAndBounds() {
    const int clusterCount = static_cast<int>(mClusters.size());
    std::vector<int> levelStart(static_cast<std::size_t>(mOptions.maxLevel + 2), 0);
    for (const Cluster& cluster : mClusters)
        ++levelStart[mOptions.maxLevel - cluster.level + 1];
    for (std::size_t i = 1; i < levelStart.size(); ++i)
        levelStart[i] += levelStart[i - 1];
    std::vector<int> byLevel(clusterCount);
    for (int c = 0; c < clusterCount; ++c)
        byLevel[levelStart[mOptions.maxLevel - mClusters[c].level]++] = c;
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (Cluster& cluster : mClusters)
        cluster.bounds = {inf, inf, -inf, -inf};
    for (int c : byLevel) {
        Cluster& cluster = mClusters[c];
        for (int i = mChildMarkerStart[c]; i < mChildMarkerStart[c + 1]; ++i) {
            const WorldPoint p = mMarkers[mChildMarkers[i]];
            ++cluster.count;
            cluster.bounds = {
                std::min(cluster.bounds.minX, p.x), std::min(cluster.bounds.minY, p.y),
                std::max(cluster.bounds.maxX, p.x), std::max(cluster.bounds.maxY, p.y)};
        }
        if (cluster.parent >= 0) {
            Cluster& parent = mClusters[cluster.parent];
            parent.count += cluster.count;
            parent.bounds = {std::min(parent.bounds.minX, cluster.bounds.minX),
                             std::min(parent.bounds.minY, cluster.bounds.minY),
                             std::max(parent.bounds.maxX, cluster.bounds.maxX),
                             std::max(parent.bounds.maxY, cluster.bounds.maxY)};
        }
    }
}

const std::vector<ClusterIndex::Item>& ClusterIndex::itemsAt(int level) const {
    level = std::clamp(level, mOptions.minLevel, mOptions.maxLevel + 1);
    if (mItemsByLevel.empty()) {
        static const std::vector<Item> none;
        return none;
    }
    std::vector<Item>& items = mItemsByLevel[level];
    if (!mItemsReady[level]) {
        for (int c = 0; c < static_cast<int>(mClusters.size()); ++c) {
            if (mClusters[c].level == level)
                items.push_back({true, c});
        }
        // A marker stands alone above the level of the cluster it was added to.
        for (int m = 0; m < static_cast<int>(mMarkers.size()); ++m) {
            const int parent = mMarkerParent[m];
            if (parent < 0 || mClusters[parent].level < level)
                items.push_back({false, m});
        }
        mItemsReady[level] = true;
    }
    return items;
}

std::vector<int> ClusterIndex::markersOf(int cluster) const {
    std::vector<int> result;
    std::vector<int> pending{cluster};
    while (!pending.empty()) {
        const int c = pending.back();
        pending.pop_back();
        for (int i = mChildMarkerStart[c]; i < mChildMarkerStart[c + 1]; ++i) {
            result.push_back(mChildMarkers[i]);
        }
        for (int i = mChildClusterStart[c]; i < mChildClusterStart[c + 1]; ++i) {
            pending.push_back(mChildClusters[i]);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

ClusterIndex::Item ClusterIndex::itemOf(int marker, int level) const {
    int cluster = mMarkerParent[marker];
    if (cluster < 0 || mClusters[cluster].level < level)
        return {false, marker};
    while (mClusters[cluster].level > level)
        cluster = mClusters[cluster].parent;
    return {true, cluster};
}

}  // namespace mapview
