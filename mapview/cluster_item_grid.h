#pragma once

// The items of a ClusterIndex (clusters and lone markers) of each level by place, so that a frame
// visits only what is in view. A level is sorted into cells on its first use.

#include <cstdint>
#include <vector>

#include "mapview/cluster_index.h"

namespace mapview {

class ClusterItemGrid final {
public:
    struct Entry {
        WorldPoint place;  // a cluster's badge stands at the centre of its markers' box
        ClusterIndex::Item item;
    };

    // The index must outlive the grid.
    explicit ClusterItemGrid(const ClusterIndex& index);

    [[nodiscard]] WorldPoint placeOf(ClusterIndex::Item item) const;

    // Calls visit(const Entry&) for every item of `level` whose place lies in `box`.
    template <class Visit>
    void forEachIn(int level, const WorldBox& box, Visit&& visit) const {
        const Level& cells = levelAt(level);
        const auto [x0, y0] = cellOf(cells, {box.minX, box.minY});
        const auto [x1, y1] = cellOf(cells, {box.maxX, box.maxY});
        const auto inBox = [&box](const WorldPoint& p) {
            return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
        };
        // A view far wider than the level's cells: one pass beats a search per row.
        if (std::uint64_t(y1) - y0 + 1 > cells.entries.size()) {
            for (const Entry& entry : cells.entries) {
                if (inBox(entry.place))
                    visit(entry);
            }
            return;
        }
        for (std::uint32_t row = y0; row <= y1; ++row) {
            std::size_t i = firstAtOrAfter(cells, keyOf(x0, row));
            const std::uint64_t last = keyOf(x1, row);
            for (; i < cells.keys.size() && cells.keys[i] <= last; ++i) {
                if (inBox(cells.entries[i].place))
                    visit(cells.entries[i]);
            }
        }
    }

private:
    struct Level {
        bool ready = false;
        double cellsPerWorld = 1;
        std::uint32_t lastCell = 0;
        std::vector<std::uint64_t> keys;  // sorted, row-major
        std::vector<Entry> entries;       // in key order
    };
    struct Cell {
        std::uint32_t x, y;
    };

    static std::uint64_t keyOf(std::uint32_t x, std::uint32_t y) {
        return (std::uint64_t(y) << 32) | x;
    }
    static Cell cellOf(const Level& level, WorldPoint p);
    static std::size_t firstAtOrAfter(const Level& level, std::uint64_t key);
    const Level& levelAt(int level) const;

    const ClusterIndex& mIndex;
    mutable std::vector<Level> mLevels;
};

}  // namespace mapview
