#include "mapview/cluster_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "mapview/neighbour_levels.h"

namespace mapview {
namespace {

// What a grid slot holds: a cluster id (>= 0), nothing yet, or a lone marker (kLone - marker).
constexpr int kAbsent = -1;
constexpr int kLone = -2;

// The markers that reach one level, in cells as wide as the cluster radius so that everything
// within the radius of a point lies in the 3 x 3 cells around it. Every object a level ever
// holds sits at the place of one of these markers (a cluster at its anchor's), so the slots are
// laid out once per level, sorted by cell in rows: the three cells of a row are one run of
// slots. Markers are then added and clusters made by changing what the slots hold.
class LevelGrid {
public:
    struct Found {
        int id = -1;
        double distanceSq = std::numeric_limits<double>::infinity();
    };
    struct Slot {
        double x, y;
        int object;
        int member;  // the cluster the marker joined at this level, if it did
    };

    // Lays out the slots of `markers` (world points scaled by `scale`), which arrive in that
    // order, and notes each one's slot in `slotOfMarker`.
    void reset(const std::vector<int>& markers, const std::vector<WorldPoint>& world, double scale,
               double radius, std::vector<int>& slotOfMarker) {
        const std::size_t n = markers.size();
        mSlots.resize(n);
        mArrivals.resize(n);
        mCellKey.clear();
        mCellStart.clear();
        if (n == 0)
            return;
        // Cells first, parked in the arrivals' runs until the runs are known.
        int minX = std::numeric_limits<int>::max(), maxX = std::numeric_limits<int>::min();
        int minY = minX, maxY = maxX;
        for (std::size_t i = 0; i < n; ++i) {
            const WorldPoint w = world[markers[i]];
            const int cx = static_cast<int>(std::floor(w.x * scale / radius));
            const int cy = static_cast<int>(std::floor(w.y * scale / radius));
            mArrivals[i].runs[0] = cx;
            mArrivals[i].runs[1] = cy;
            minX = std::min(minX, cx);
            maxX = std::max(maxX, cx);
            minY = std::min(minY, cy);
            maxY = std::max(maxY, cy);
        }
        // Row-major cell numbers with a free column on each side, so that the cells left and
        // right of a cell are its number -1 and +1 and the row above is `mColumns` lower.
        mColumns = static_cast<std::uint64_t>(maxX - minX) + 3;
        const std::uint64_t cells = static_cast<std::uint64_t>(maxY - minY + 3) * mColumns;
        sortByCell(cells, [&](std::size_t i) {
            return static_cast<std::uint64_t>(mArrivals[i].runs[1] - minY + 1) * mColumns +
                   static_cast<std::uint64_t>(mArrivals[i].runs[0] - minX + 1);
        });

        for (std::size_t slot = 0; slot < n; ++slot) {
            const auto [key, i] = mOrder[slot];
            if (mCellKey.empty() || mCellKey.back() != key) {
                mCellKey.push_back(key);
                mCellStart.push_back(static_cast<int>(slot));
            }
            const WorldPoint w = world[markers[i]];
            mSlots[slot] = {w.x * scale, w.y * scale, kAbsent, -1};
            slotOfMarker[markers[i]] = static_cast<int>(slot);
            mArrivals[i].slot = static_cast<int>(slot);
        }
        const std::size_t cellCount = mCellKey.size();
        mCellStart.push_back(static_cast<int>(n));
        // Each marker's three runs of slots, stored in arrival order so that the markers, taken
        // in that order, read them one after another.
        std::size_t up = 0, down = 0;
        for (std::size_t c = 0; c < cellCount; ++c) {
            const std::uint64_t key = mCellKey[c];
            while (mCellKey[up] < key - mColumns - 1)
                ++up;
            while (down < cellCount && mCellKey[down] < key + mColumns - 1)
                ++down;
            auto runEnd = [&](std::size_t first, std::uint64_t lastKey) {
                while (first < cellCount && mCellKey[first] <= lastKey)
                    ++first;
                return mCellStart[first];
            };
            const std::size_t left = c > 0 && mCellKey[c - 1] == key - 1 ? c - 1 : c;
            const int runs[6] = {mCellStart[up],   runEnd(up, key - mColumns + 1),
                                 mCellStart[left], runEnd(c, key + 1),
                                 mCellStart[down], runEnd(down, key + mColumns + 1)};
            for (int slot = mCellStart[c]; slot < mCellStart[c + 1]; ++slot)
                std::copy(std::begin(runs), std::end(runs), mArrivals[mOrder[slot].index].runs);
        }
    }

    Slot& operator[](int slot) { return mSlots[slot]; }
    // The slot of the marker that arrived `arrival`-th.
    [[nodiscard]] int slotOf(std::size_t arrival) const { return mArrivals[arrival].slot; }

    // The nearest cluster and the nearest lone marker within `radiusSq` of the marker that
    // arrived `arrival`-th, inclusive; of equals, the one with the lower id.
    void nearest(std::size_t arrival, double radiusSq, Found& cluster, Found& marker) const {
        const Arrival& a = mArrivals[arrival];
        const double x = mSlots[a.slot].x;
        const double y = mSlots[a.slot].y;
        for (int run = 0; run < 6; run += 2) {
            for (int s = a.runs[run]; s < a.runs[run + 1]; ++s) {
                const Slot& entry = mSlots[s];
                if (entry.object == kAbsent)
                    continue;
                const double dx = entry.x - x;
                const double dy = entry.y - y;
                const double d = dx * dx + dy * dy;
                if (d > radiusSq)
                    continue;
                const bool isCluster = entry.object >= 0;
                const int id = isCluster ? entry.object : kLone - entry.object;
                Found& best = isCluster ? cluster : marker;
                if (d < best.distanceSq || (d == best.distanceSq && id < best.id))
                    best = {id, d};
            }
        }
    }

private:
    struct Arrival {
        int slot;
        int runs[6];  // begin and end of the rows above, at and below the marker's cell
    };
    struct Keyed {
        std::uint64_t key;
        std::uint32_t index;
    };

    // mOrder: the arrivals sorted by cell (`keyOf` each, all below `cells`). Radix passes of
    // 11 bits over the key and arrival packed in one word, when they fit in it.
    template <class KeyOf>
    void sortByCell(std::uint64_t cells, KeyOf keyOf) {
        const std::size_t n = mArrivals.size();
        mOrder.resize(n);
        const int indexBits = std::bit_width(n);
        const int keyBits = std::bit_width(cells);
        if (n < 256 || indexBits + keyBits > 64) {
            for (std::size_t i = 0; i < n; ++i)
                mOrder[i] = {keyOf(i), static_cast<std::uint32_t>(i)};
            std::sort(mOrder.begin(), mOrder.end(),
                      [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
            return;
        }
        mPacked.resize(n);
        mSorted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            mPacked[i] = keyOf(i) << indexBits | i;
        constexpr int kBits = 11;
        constexpr std::size_t kBuckets = std::size_t{1} << kBits;
        for (int shift = indexBits; shift < indexBits + keyBits; shift += kBits) {
            std::size_t count[kBuckets] = {};
            for (const std::uint64_t k : mPacked)
                ++count[(k >> shift) & (kBuckets - 1)];
            std::size_t at = 0;
            for (std::size_t& c : count)
                at += std::exchange(c, at);
            for (const std::uint64_t k : mPacked)
                mSorted[count[(k >> shift) & (kBuckets - 1)]++] = k;
            mPacked.swap(mSorted);
        }
        const std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;
        for (std::size_t i = 0; i < n; ++i)
            mOrder[i] = {mPacked[i] >> indexBits,
                         static_cast<std::uint32_t>(mPacked[i] & indexMask)};
    }

    std::vector<Slot> mSlots;
    std::vector<Arrival> mArrivals;
    std::vector<std::uint64_t> mCellKey;
    std::vector<int> mCellStart;
    std::uint64_t mColumns = 3;
    std::vector<Keyed> mOrder;
    std::vector<std::uint64_t> mPacked, mSorted;
};

// A cluster as made level by level, with the marker whose arrival made it.
struct Made {
    int level;
    int parent;
    int anchor;
    int maker;
};

// A pair made at a level above, reaching down as long as its earlier marker stood alone.
struct Reach {
    int maker;
    int anchor;
    int child;
};

// The buffers of a build, kept between builds on one thread: where a fresh page of memory
// costs a fault of several microseconds, the faults of fresh buffers cost more than the
// clustering done in them.
struct Workspace {
    LevelGrid grid;
    std::vector<int> highest, startStart, starting, slotOfMarker, arriving, passing, merged, idOf;
    std::vector<Made> made;
    std::vector<Reach> reaching, reachingNext;
};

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
    const int minLevel = mOptions.minLevel;
    const int maxLevel = mOptions.maxLevel;
    const int n = static_cast<int>(mMarkers.size());
    mMarkerParent.assign(mMarkers.size(), -1);
    if (n == 0 || maxLevel < minLevel)
        return;
    const double radius = mOptions.radiusPx;
    const double radiusSq = radius * radius;
    thread_local Workspace work;
    auto& [grid, highest, startStart, starting, slotOfMarker, arriving, passing, merged, idOf, made,
           reaching, reachingNext] = work;

    // Above these levels a marker has nobody within the radius: it reaches the levels below.
    startStart.assign(static_cast<std::size_t>(maxLevel + 2), 0);
    starting.resize(mMarkers.size());
    highestNeighbourLevels(mMarkers, mOptions, highest);
    for (int& level : highest) {
        level = std::clamp(level, minLevel, maxLevel);
        ++startStart[level + 1];
    }
    for (int z = 1; z <= maxLevel + 1; ++z)
        startStart[z] += startStart[z - 1];
    idOf.assign(startStart.begin(), startStart.end() - 1);
    for (int m = 0; m < n; ++m)
        starting[idOf[highest[m]]++] = m;

    // Clusters in the order made here: by level from the highest, then by marker. Ids are
    // those of marker order at the end; within a level the two orders agree.
    made.clear();
    passing.clear();
    reaching.clear();
    slotOfMarker.resize(mMarkers.size());
    std::vector<int>& parentOf = mMarkerParent;

    for (int z = maxLevel; z >= minLevel; --z) {
        // The markers reaching this level: those passed down from above and those starting here.
        merged.clear();
        std::merge(passing.begin(), passing.end(), starting.begin() + startStart[z],
                   starting.begin() + startStart[z + 1], std::back_inserter(merged));
        arriving.swap(merged);
        passing.clear();
        reachingNext.clear();
        grid.reset(arriving, mMarkers, mOptions.tileSize * std::ldexp(1.0, z), radius,
                   slotOfMarker);

        auto makeCluster = [&](int maker, int anchor) {
            const int id = static_cast<int>(made.size());
            made.push_back({z, -1, anchor, maker});
            grid[slotOfMarker[anchor]].object = id;
            if (z > minLevel)
                reachingNext.push_back({maker, anchor, id});
            return id;
        };

        std::size_t a = 0, r = 0;
        while (a < arriving.size() || r < reaching.size()) {
            if (r < reaching.size() && (a == arriving.size() || reaching[r].maker < arriving[a])) {
                const Reach reach = reaching[r++];
                LevelGrid::Slot& slot = grid[slotOfMarker[reach.anchor]];
                if (slot.object == kLone - reach.anchor)
                    made[reach.child].parent = makeCluster(reach.maker, reach.anchor);
                else
                    made[reach.child].parent = slot.object >= 0 ? slot.object : slot.member;
                continue;
            }
            const int marker = arriving[a];
            const int slot = grid.slotOf(a);
            LevelGrid::Found cluster;
            LevelGrid::Found lone;
            grid.nearest(a++, radiusSq, cluster, lone);
            int joined = cluster.id;
            if (joined < 0 && lone.id >= 0) {
                // A new cluster of the two, anchored at the earlier marker.
                joined = makeCluster(marker, lone.id);
                if (parentOf[lone.id] < 0)
                    parentOf[lone.id] = joined;
            }
            if (joined >= 0) {
                grid[slot].member = joined;
                // Levels are built from the highest: a marker's first cluster is its parent.
                if (parentOf[marker] < 0)
                    parentOf[marker] = joined;
            } else {
                grid[slot].object = kLone - marker;
                if (z > minLevel)
                    passing.push_back(marker);
            }
        }
        reaching.swap(reachingNext);
    }

    // Ids in marker order: by maker, and for one maker from the highest level, as made.
    const int count = static_cast<int>(made.size());
    idOf.assign(mMarkers.size() + 1, 0);
    for (const Made& c : made)
        ++idOf[c.maker + 1];
    for (int m = 0; m < n; ++m)
        idOf[m + 1] += idOf[m];
    for (Made& c : made)
        c.maker = idOf[c.maker]++;  // now its id
    mClusters.resize(made.size());
    for (int c = 0; c < count; ++c) {
        const Made& m = made[c];
        mClusters[m.maker] = {m.level, m.parent >= 0 ? made[m.parent].maker : -1, m.anchor, 0, {}};
    }
    for (int& parent : parentOf) {
        if (parent >= 0)
            parent = made[parent].maker;
    }
}

void ClusterIndex::finish() {
    const int clusterCount = static_cast<int>(mClusters.size());
    // Children in compressed rows, keeping creation and list order.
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

    // Counts and bounds, deepest clusters first: a child always has a higher level.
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
    mItemsByLevel.assign(static_cast<std::size_t>(mOptions.maxLevel + 2), {});
    mItemsReady.assign(static_cast<std::size_t>(mOptions.maxLevel + 2), false);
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
