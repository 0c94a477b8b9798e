/*
 * Indexes each level's items (clusters and lone markers) by square cells so that forEachIn scans
 * only the rows a box covers. levelAt builds a level on its first request: it sizes the cells from
 * tileSize and the level, places each item (a cluster at the centre of its bounds, a marker at its
 * position), keys it by its cell in row-major order and stable-sorts entries by key. The header's
 * forEachIn then binary-searches, row by row, the run of keys between the box's first and last
 * column. Built levels stay cached in mLevels.
 */
#include "mapview/cluster_item_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mapview {
namespace {

// Cells of 256 pixels at their level: a full-screen view touches a few dozen.
constexpr double kCellPx = 256;

}  // namespace

// maxLevel + 2 slots, so that every level levelAt can clamp to, up to maxLevel + 1, has its own
// slot.
ClusterItemGrid::ClusterItemGrid(const ClusterIndex& index)
    : mIndex(index), mLevels(static_cast<std::size_t>(index.options().maxLevel + 2)) {}

WorldPoint ClusterItemGrid::placeOf(ClusterIndex::Item item) const {
    return item.isCluster ? mIndex.clusters()[item.id].bounds.centre() : mIndex.markers()[item.id];
}

ClusterItemGrid::Cell ClusterItemGrid::cellOf(const Level& level, WorldPoint p) {
    const auto clampCell = [&level](double v) {
        const double cell = std::floor(v * level.cellsPerWorld);
        // `!(cell > 0)` sends negatives, zero and NaN to cell 0, and anything past the grid clamps
        // to lastCell, so a view box reaching outside the world still gives valid cells; e.g. with
        // 8 cells per side, x = 0.99 gives floor(7.92) = 7, and x = 1.3 clamps to 7.
        if (!(cell > 0))
            return std::uint32_t{0};  // also NaN
        return cell >= level.lastCell ? level.lastCell : static_cast<std::uint32_t>(cell);
    };
    return {clampCell(p.x), clampCell(p.y)};
}

// Keys are sorted, so this is the first entry whose key is at or after `key`: the start of a row's
// run from a given column.
std::size_t ClusterItemGrid::firstAtOrAfter(const Level& level, std::uint64_t key) {
    return static_cast<std::size_t>(std::lower_bound(level.keys.begin(), level.keys.end(), key) -
                                    level.keys.begin());
}

const ClusterItemGrid::Level& ClusterItemGrid::levelAt(int level) const {
    // Requests outside minLevel..maxLevel + 1 are served by the nearest level in that range.
    level = std::clamp(level, mIndex.options().minLevel, mIndex.options().maxLevel + 1);
    Level& cells = mLevels[static_cast<std::size_t>(level)];
    if (cells.ready)
        return cells;
    cells.ready = true;
    // tileSize·2^level pixels span the world at this level, split into 256-pixel cells; with
    // tileSize 256 at level 3 that is 8 cells per side.
    cells.cellsPerWorld = mIndex.options().tileSize * std::ldexp(1.0, level) / kCellPx;
    // When the world is smaller than one cell, the grid still has one cell, so lastCell is at
    // least 0.
    cells.lastCell = static_cast<std::uint32_t>(std::max(1.0, cells.cellsPerWorld) - 1);
    const auto& items = mIndex.itemsAt(level);
    std::vector<std::uint64_t> keys(items.size());
    std::vector<Entry> entries(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries[i] = {placeOf(items[i]), items[i]};
        const Cell cell = cellOf(cells, entries[i].place);
        keys[i] = keyOf(cell.x, cell.y);
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A stable sort keeps the items of one cell in itemsAt order (clusters first, each group in
    // creation order), so forEachIn visits them in that order.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    cells.keys.reserve(order.size());
    cells.entries.reserve(order.size());
    for (std::size_t i : order) {
        cells.keys.push_back(keys[i]);
        cells.entries.push_back(entries[i]);
    }
    return cells;
}

}  // namespace mapview
