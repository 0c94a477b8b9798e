#include "mapview/cluster_level_grid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace mapview {

void ClusterLevelGrid::reset(const std::vector<int>& markers, const std::vector<WorldPoint>& world,
                             double scale, double radius) {
    const std::size_t n = markers.size();
    mSlots.resize(n);
    mArrivals.resize(n);
    mSlotOfMarker.resize(world.size());
    mCellKey.clear();
    mCellStart.clear();
    if (n == 0)
        return;
    const CellBox box = findCells(markers, world, scale, radius);
    // Row-major cell numbers with a free column on each side, so that the cells left and right
    // of a cell are its number -1 and +1 and the row above is `mColumns` lower.
    const std::uint64_t columns = static_cast<std::uint64_t>(box.maxX - box.minX) + 3;
    mColumns = columns;
    const std::uint64_t cells = static_cast<std::uint64_t>(box.maxY - box.minY + 3) * columns;
    const auto& order = mSorter.sort(n, cells, [&](std::size_t i) {
        return static_cast<std::uint64_t>(mArrivals[i].runs[1] - box.minY + 1) * columns +
               static_cast<std::uint64_t>(mArrivals[i].runs[0] - box.minX + 1);
    });
    layOutSlots(order, markers, world, scale);
    noteRuns(order);
}

// Each arrival's cell, parked in its runs until the runs are known, and the box of the cells.
ClusterLevelGrid::CellBox ClusterLevelGrid::findCells(const std::vector<int>& markers,
                                                      const std::vector<WorldPoint>& world,
                                                      double scale, double radius) {
    CellBox box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const WorldPoint w = world[markers[i]];
        const int cx = static_cast<int>(std::floor(w.x * scale / radius));
        const int cy = static_cast<int>(std::floor(w.y * scale / radius));
        mArrivals[i].runs[0] = cx;
        mArrivals[i].runs[1] = cy;
        box.minX = std::min(box.minX, cx);
        box.maxX = std::max(box.maxX, cx);
        box.minY = std::min(box.minY, cy);
        box.maxY = std::max(box.maxY, cy);
    }
    return box;
}

// The slots in cell order, each cell's first slot, and every marker's slot.
void ClusterLevelGrid::layOutSlots(const std::vector<RadixSorter::Keyed>& order,
                                   const std::vector<int>& markers,
                                   const std::vector<WorldPoint>& world, double scale) {
    const std::size_t n = order.size();
    for (std::size_t slot = 0; slot < n; ++slot) {
        const auto [key, i] = order[slot];
        if (mCellKey.empty() || mCellKey.back() != key) {
            mCellKey.push_back(key);
            mCellStart.push_back(static_cast<int>(slot));
        }
        const WorldPoint w = world[markers[i]];
        mSlots[slot] = {w.x * scale, w.y * scale, kAbsent, -1};
        mSlotOfMarker[markers[i]] = static_cast<int>(slot);
        mArrivals[i].slot = static_cast<int>(slot);
    }
    mCellStart.push_back(static_cast<int>(n));
}

// Each marker's three runs of slots, stored in arrival order so that the markers, taken in that
// order, read them one after another.
void ClusterLevelGrid::noteRuns(const std::vector<RadixSorter::Keyed>& order) {
    const std::size_t cellCount = mCellKey.size();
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
            std::copy(std::begin(runs), std::end(runs), mArrivals[order[slot].index].runs);
    }
}

}  // namespace mapview
