#pragma once

// A layer of markers that are drawn as one badge per cluster where they crowd together, with the
// badge's taps (fly to the cluster, or fan it out where zooming cannot divide it), the taps on
// markers, and the animations between zoom levels. Markers and badges turn with the map.
//
// The layer keeps the clusters of the marker list and decides what a tap does. LevelTransition
// moves the items between levels, FanOutController spreads a cluster's markers and gathers them
// back, ClusterFlight moves the camera and shows the hull of a flight, and ClusterFrame draws a
// frame and finds what a tap hits in it.

#include <QPointer>
#include <QPolygonF>
#include <memory>
#include <optional>
#include <vector>

#include "mapview/cluster_animation.h"
#include "mapview/cluster_flight.h"
#include "mapview/cluster_frame.h"
#include "mapview/cluster_index.h"
#include "mapview/cluster_item_grid.h"
#include "mapview/cluster_markers.h"
#include "mapview/fan_out_controller.h"
#include "mapview/level_transition.h"
#include "mapview/map_layer.h"

namespace mapview {

class ClusterLayer final : public MapLayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClusterLayer)

public:
    static constexpr double kBadgeSizePx = ClusterFrame::kBadgeSizePx;
    static constexpr double kFlyInsetPx = 50;
    static constexpr double kFlyMaxZoom = 15;
    static constexpr double kFannedBadgeOpacity = FanOutController::kFannedBadgeOpacity;
    static constexpr int kAnimationMs = kClusterAnimationMs;
    static constexpr QRgb kHullColor = ClusterFrame::kHullColor;

    using Placed = ClusterFrame::Placed;

    explicit ClusterLayer(QObject* parent = nullptr);
    ~ClusterLayer() override;

    // A new marker list. At the same positions as the one before (same number, same order), the
    // clusters, the fanned-out cluster and the running animations stay; any other list ends them.
    // A camera move of the layer under way ends as it would first: until then the list waits.
    void setMarkers(std::shared_ptr<const ClusterMarkers> markers);
    [[nodiscard]] const ClusterMarkers* markers() const { return mMarkers.get(); }

    // The clusters of the markers that have a place on the map; the index's marker i is the
    // list's marker listMarker(i).
    [[nodiscard]] const ClusterIndex& index() const;
    [[nodiscard]] int listMarker(int indexMarker) const;
    // The level shown (or being animated to).
    [[nodiscard]] int level() const { return mTransition.level(); }
    // What a frame at this viewport draws, bottom first.
    [[nodiscard]] const std::vector<Placed>& placed(const MapViewport& viewport) const;
    // The cluster fanned out (or fanning out), if any.
    [[nodiscard]] std::optional<int> fannedCluster() const { return mFans.fannedCluster(); }
    // The corners of the hull shown while the map flies to a cluster, in world space.
    [[nodiscard]] const std::vector<QPointF>& hull() const { return mFlight.hull(); }
    // A split or merge, fan-out, fold-back, or a camera move of this layer is running.
    [[nodiscard]] bool isAnimating() const;

    void paint(QPainter& painter, const MapViewport& viewport) override;
    [[nodiscard]] bool hitTest(QPointF screen, const MapViewport& viewport) const override;
    bool tap(QPointF screen, const MapViewport& viewport) override;
    void pressed(QPointF screen, const MapViewport& viewport) override;
    void attached(MapView& view) override;
    void detached(MapView& view) override;
    void viewportChanged(const MapViewport& viewport) override;

private:
    struct Clustering {
        Clustering(std::vector<WorldPoint> world, std::vector<int> list, std::vector<LatLng> all)
            : index(std::move(world)),
              grid(index),
              listMarker(std::move(list)),
              positions(std::move(all)) {}
        Q_DISABLE_COPY_MOVE(Clustering)

        ClusterIndex index;
        ClusterItemGrid grid;
        std::vector<int> listMarker;    // index marker -> list marker
        std::vector<LatLng> positions;  // of the whole list, to recognise the same list again
    };

    void layout(const MapViewport& viewport) const;
    [[nodiscard]] std::optional<ClusterFrame::Hit> hitAt(QPointF screen,
                                                         const MapViewport& viewport) const;

    void tapBadge(int cluster, const MapViewport& viewport);
    void fanOut(int cluster, const MapViewport& viewport);
    void endEverything();

    std::shared_ptr<const ClusterMarkers> mMarkers;
    std::unique_ptr<Clustering> mClustering;
    QPointer<MapView> mView;

    std::optional<double> mZoom;  // of the last viewport seen
    LevelTransition mTransition;
    FanOutController mFans;
    ClusterFlight mFlight;
    // A list that came while the camera moved; null is a list too (no markers).
    std::optional<std::shared_ptr<const ClusterMarkers>> mWaitingMarkers;
    bool mBusyAtPress = false;  // a press may stop the camera before its tap arrives

    // Scratch of each frame, kept to reuse its storage.
    mutable std::vector<LevelTransition::Placement> mPlacements;
    mutable ClusterFrame mFrame;
    mutable QPolygonF mHullOnScreen;
};

}  // namespace mapview
