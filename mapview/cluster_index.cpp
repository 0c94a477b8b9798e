#include "mapview/cluster_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "mapview/neighbour_levels.h"

namespace mapview {
namespace {

constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

// The objects of one level in cells as wide as the cluster radius, so that everything within
// the radius of a point lies in the 3 x 3 cells around it. Open addressing from a cell to the
// head of a list of entries.
class LevelGrid {
public:
    struct Found {
        int id = -1;
        double distanceSq = std::numeric_limits<double>::infinity();
    };

    void insert(long cx, long cy, double x, double y, int object) {
        if ((mUsed + 1) * 2 > mSlots.size())
            rehash(mSlots.size() * 2);
        const std::uint64_t key = keyOf(cx, cy);
        std::size_t slot = slotOf(key);
        while (mSlots[slot].key != kEmptyKey && mSlots[slot].key != key)
            slot = (slot + 1) & mMask;
        if (mSlots[slot].key == kEmptyKey) {
            mSlots[slot] = {key, -1};
            ++mUsed;
        }
        mEntries.push_back({x, y, object, mSlots[slot].head});
        mSlots[slot].head = static_cast<int>(mEntries.size() - 1);
    }

    // Unlinks an object from its cell; the entry's storage stays until the grid is dropped.
    void remove(long cx, long cy, int object) {
        const std::size_t slot = find(keyOf(cx, cy));
        if (slot == npos)
            return;
        for (int* link = &mSlots[slot].head; *link >= 0; link = &mEntries[*link].next) {
            if (mEntries[*link].object == object) {
                *link = mEntries[*link].next;
                return;
            }
        }
    }

    // The nearest cluster and the nearest lone marker within `radiusSq` of (x, y), inclusive;
    // of equals, the one with the lower id. Objects >= 0 are clusters, < 0 markers (~id).
    void nearest(long cx, long cy, double x, double y, double radiusSq, Found& cluster,
                 Found& marker) const {
        if (mUsed == 0)
            return;
        // The nine cells' slots are fetched together rather than one miss after another.
        std::size_t slots[9];
        for (int k = 0; k < 9; ++k) {
            slots[k] = slotOf(keyOf(cx - 1 + k % 3, cy - 1 + k / 3));
            __builtin_prefetch(&mSlots[slots[k]]);
        }
        for (int k = 0; k < 9; ++k) {
            const std::size_t slot = findFrom(slots[k], keyOf(cx - 1 + k % 3, cy - 1 + k / 3));
            if (slot == npos)
                continue;
            for (int e = mSlots[slot].head; e >= 0; e = mEntries[e].next) {
                const Entry& entry = mEntries[e];
                const double dx = entry.x - x;
                const double dy = entry.y - y;
                const double d = dx * dx + dy * dy;
                if (d > radiusSq)
                    continue;
                const bool isCluster = entry.object >= 0;
                const int id = isCluster ? entry.object : ~entry.object;
                Found& best = isCluster ? cluster : marker;
                if (d < best.distanceSq || (d == best.distanceSq && id < best.id)) {
                    best = {id, d};
                }
            }
        }
    }

private:
    static constexpr std::size_t npos = ~std::size_t{0};

    struct Entry {
        double x, y;
        int object;
        int next;
    };
    // A cell's key and the head of its list side by side: one cache line per probe.
    struct Slot {
        std::uint64_t key = kEmptyKey;
        int head = -1;
    };

    // Cells are shifted by one so that the neighbours of cell 0 never make the empty key.
    static std::uint64_t keyOf(long cx, long cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx + 1)) << 32) |
               static_cast<std::uint32_t>(cy + 1);
    }
    std::size_t slotOf(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    std::size_t find(std::uint64_t key) const { return findFrom(slotOf(key), key); }
    std::size_t findFrom(std::size_t slot, std::uint64_t key) const {
        while (mSlots[slot].key != kEmptyKey) {
            if (mSlots[slot].key == key)
                return slot;
            slot = (slot + 1) & mMask;
        }
        return npos;
    }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        mSlots.swap(old);
        mMask = capacity - 1;
        mShift = 64 - static_cast<int>(std::countr_zero(capacity));
        for (const Slot& entry : old) {
            if (entry.key == kEmptyKey)
                continue;
            std::size_t slot = slotOf(entry.key);
            while (mSlots[slot].key != kEmptyKey)
                slot = (slot + 1) & mMask;
            mSlots[slot] = entry;
        }
    }

    std::vector<Slot> mSlots{std::vector<Slot>(64)};
    std::size_t mMask = 63;
    int mShift = 58;
    std::size_t mUsed = 0;
    std::vector<Entry> mEntries;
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

void ClusterIndex::build() {
    const int minLevel = mOptions.minLevel;
    const int maxLevel = mOptions.maxLevel;
    const double radius = mOptions.radiusPx;
    const double radiusSq = radius * radius;
    std::vector<LevelGrid> grids(static_cast<std::size_t>(maxLevel + 1));
    std::vector<double> scale(static_cast<std::size_t>(maxLevel + 1));
    for (int z = 0; z <= maxLevel; ++z)
        scale[z] = mOptions.tileSize * std::ldexp(1.0, z);

    mMarkerParent.assign(mMarkers.size(), -1);
    auto cellOf = [radius](double pixel) { return static_cast<long>(std::floor(pixel / radius)); };

    // Above these levels a marker has nobody within the radius: it stays out of their grids.
    const std::vector<int> highest = highestNeighbourLevels(mMarkers, mOptions);
    for (int marker = 0; marker < static_cast<int>(mMarkers.size()); ++marker) {
        const WorldPoint w = mMarkers[marker];
        for (int z = highest[marker]; z >= minLevel; --z) {
            const double x = w.x * scale[z];
            const double y = w.y * scale[z];
            const long cx = cellOf(x);
            const long cy = cellOf(y);
            LevelGrid::Found cluster;
            LevelGrid::Found lone;
            grids[z].nearest(cx, cy, x, y, radiusSq, cluster, lone);
            if (cluster.id >= 0) {
                mMarkerParent[marker] = cluster.id;
                break;
            }
            if (lone.id >= 0) {
                // A new cluster of the two, anchored at the earlier marker, with a chain of
                // clusters below it down to the cluster that held the earlier one.
                const int other = lone.id;
                const int below = mMarkerParent[other];
                const int lowest = below >= 0 ? mClusters[below].level + 1 : minLevel;
                const WorldPoint o = mMarkers[other];
                int last = -1;
                for (int level = z; level >= lowest; --level) {
                    const int id = static_cast<int>(mClusters.size());
                    mClusters.push_back({level, -1, other, 0, {}});
                    if (last >= 0)
                        mClusters[last].parent = id;
                    const double ox = o.x * scale[level];
                    const double oy = o.y * scale[level];
                    grids[level].insert(cellOf(ox), cellOf(oy), ox, oy, id);
                    // The earlier marker is no longer alone at these levels.
                    grids[level].remove(cellOf(ox), cellOf(oy), ~other);
                    last = id;
                }
                mClusters[last].parent = below;
                const int top = static_cast<int>(mClusters.size()) - (z - lowest + 1);
                mMarkerParent[other] = top;
                mMarkerParent[marker] = top;
                break;
            }
            grids[z].insert(cx, cy, x, y, ~marker);
        }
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
    std::vector<int> byLevel(clusterCount);
    for (int c = 0; c < clusterCount; ++c)
        byLevel[c] = c;
    std::stable_sort(byLevel.begin(), byLevel.end(),
                     [this](int a, int b) { return mClusters[a].level > mClusters[b].level; });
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
