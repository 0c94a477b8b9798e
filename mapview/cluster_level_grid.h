#pragma once

// The markers that reach one level of a ClusterIndex, in cells as wide as the cluster radius so
// that everything within the radius of a point lies in the 3 x 3 cells around it. Every object a
// level ever holds sits at the place of one of these markers (a cluster at its anchor's), so the
// slots are laid out once per level, sorted by cell in rows: the three cells of a row are one run
// of slots. Markers are then added and clusters made by changing what the slots hold.
//
// Markers arrive in the order given to reset(), and are asked about by that arrival number, so
// that the searches of consecutive markers read their runs one after another.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mapview/cluster_index.h"
#include "mapview/radix_sort.h"

namespace mapview {

class ClusterLevelGrid final {
public:
    struct Found {
        int id = -1;
        double distanceSq = std::numeric_limits<double>::infinity();
    };

    // Lays out the slots of `markers` (indices into `world`, whose points are scaled by `scale`
    // to the level's pixels), all empty; `radius` in those pixels.
    void reset(const std::vector<int>& markers, const std::vector<WorldPoint>& world, double scale,
               double radius);

    // The slot of the marker that arrived `arrival`-th, and of a marker by its index.
    [[nodiscard]] int slotOf(std::size_t arrival) const { return mArrivals[arrival].slot; }
    [[nodiscard]] int slotOfMarker(int marker) const { return mSlotOfMarker[marker]; }

    // What a slot holds. Its marker stands alone there, or anchors cluster `id`, or has joined
    // cluster `id` (the slot then stays empty to the searches, as a member is never nearest).
    void placeLone(int slot, int marker) { mSlots[slot].object = kLone - marker; }
    void placeCluster(int slot, int id) { mSlots[slot].object = id; }
    void join(int slot, int id) { mSlots[slot].member = id; }
    // The cluster that the slot's marker anchors or has joined, or -1.
    [[nodiscard]] int clusterAt(int slot) const {
        const Slot& s = mSlots[slot];
        return s.object >= 0 ? s.object : s.member;
    }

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
    // What a slot's object holds: a cluster id (>= 0), nothing yet, or a lone marker.
    static constexpr int kAbsent = -1;
    static constexpr int kLone = -2;  // kLone - marker

    struct Slot {
        double x, y;
        int object;
        int member;  // the cluster the marker joined at this level, if it did
    };
    struct Arrival {
        int slot;
        int runs[6];  // begin and end of the rows above, at and below the marker's cell
    };

    struct CellBox {
        int minX, minY, maxX, maxY;
    };
    CellBox findCells(const std::vector<int>& markers, const std::vector<WorldPoint>& world,
                      double scale, double radius);
    void layOutSlots(const std::vector<RadixSorter::Keyed>& order, const std::vector<int>& markers,
                     const std::vector<WorldPoint>& world, double scale);
    void noteRuns(const std::vector<RadixSorter::Keyed>& order);

    std::vector<Slot> mSlots;
    std::vector<Arrival> mArrivals;
    std::vector<int> mSlotOfMarker;
    std::vector<std::uint64_t> mCellKey;  // of each occupied cell, ascending
    std::vector<int> mCellStart;          // its first slot, and the end of the last cell's
    std::uint64_t mColumns = 3;
    RadixSorter mSorter;
};

}  // namespace mapview
