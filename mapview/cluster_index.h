#pragma once

// Clusters of point markers for every zoom level, built once per marker list.
//
// The rule is Leaflet.markercluster's: markers are added in list order; each goes down from the
// highest level, and at each level joins the nearest cluster within the radius (measured to the
// cluster's anchor, its first marker); failing that, it forms a new cluster with the nearest lone
// marker within the radius; failing that, it stays alone there and tries the level below. Levels
// nest: a cluster of one level lies inside one cluster of each level below.
//
// Positions are world coordinates: Web Mercator scaled to [0, 1) on both axes at zoom 0.

#include <cstdint>
#include <vector>

namespace mapview {

struct WorldPoint {
    double x = 0;
    double y = 0;
};

struct WorldBox {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    [[nodiscard]] WorldPoint centre() const { return {(minX + maxX) / 2, (minY + maxY) / 2}; }
};

class ClusterIndex final {
public:
    struct Options {
        double radiusPx = 120;  // inclusive
        double tileSize = 256;  // pixels of the world at zoom 0
        int minLevel = 1;
        int maxLevel = 20;  // above it every marker stands alone
    };

    struct Cluster {
        int level = 0;
        int parent = -1;        // the cluster one level below, or -1 below the lowest level
        int anchorMarker = -1;  // the marker whose position places it in the search grid
        int count = 0;          // markers at any depth
        WorldBox bounds;        // of those markers
    };

    // One thing shown at a level: a cluster (id into clusters()) or a lone marker.
    struct Item {
        bool isCluster = false;
        int id = 0;
    };

    ClusterIndex() = default;
    // Every point must be finite and inside the world; the caller leaves out the others.
    explicit ClusterIndex(std::vector<WorldPoint> markers, Options options);
    explicit ClusterIndex(std::vector<WorldPoint> markers) : ClusterIndex(std::move(markers), {}) {}

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::vector<WorldPoint>& markers() const { return mMarkers; }
    [[nodiscard]] const std::vector<Cluster>& clusters() const { return mClusters; }

    // The level whose clusters a map at `zoom` shows: the zoom rounded up, at least minLevel;
    // above maxLevel there are no clusters.
    [[nodiscard]] int levelForZoom(double zoom) const;

    // The clusters and lone markers of a level, clusters first, each group in creation order.
    [[nodiscard]] const std::vector<Item>& itemsAt(int level) const;

    // The markers of a cluster at any depth, in list order.
    [[nodiscard]] std::vector<int> markersOf(int cluster) const;

    // The item that holds `marker` at `level`: its cluster there, or the marker itself.
    [[nodiscard]] Item itemOf(int marker, int level) const;

private:
    void build();
    void finish();
    void linkChildren();
    void sumCountsAndBounds();

    Options mOptions;
    std::vector<WorldPoint> mMarkers;
    std::vector<Cluster> mClusters;
    std::vector<int> mMarkerParent;  // the cluster a marker was directly added to, or -1
    // Children, in compressed rows: the markers and child clusters of each cluster.
    std::vector<int> mChildMarkerStart, mChildMarkers;
    std::vector<int> mChildClusterStart, mChildClusters;
    mutable std::vector<std::vector<Item>> mItemsByLevel;  // made on first use
    mutable std::vector<bool> mItemsReady;
};

}  // namespace mapview
