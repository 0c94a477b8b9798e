#pragma once

// A layer of markers that are drawn as one badge per cluster where they crowd together, with the
// badge's taps (fly to the cluster, or fan it out where zooming cannot divide it), the taps on
// markers, and the animations between zoom levels. Markers and badges turn with the map.

#include <QEasingCurve>
#include <QPointer>
#include <QPolygonF>
#include <QVariantAnimation>
#include <memory>
#include <optional>
#include <vector>

#include "mapview/cluster_animation.h"
#include "mapview/cluster_index.h"
#include "mapview/cluster_item_grid.h"
#include "mapview/cluster_markers.h"
#include "mapview/level_transition.h"
#include "mapview/map_layer.h"

namespace mapview {

class MapController;

class ClusterLayer final : public MapLayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClusterLayer)

public:
    static constexpr double kBadgeSizePx = 40;
    static constexpr double kFlyInsetPx = 50;
    static constexpr double kFlyMaxZoom = 15;
    static constexpr double kFannedBadgeOpacity = 0.3;
    static constexpr int kAnimationMs = kClusterAnimationMs;
    static constexpr QRgb kHullColor = 0xFF00FF00;

    // One thing drawn in a frame, at the state its animations have reached.
    struct Placed {
        enum class Kind { Marker, Badge, FannedMarker };
        Kind kind = Kind::Marker;
        int id = 0;      // the marker's number in the list, or the cluster's id in index()
        int count = 1;   // markers under a badge
        QPointF screen;  // centre of the marker's box or of the badge
        double opacity = 1;
    };

    explicit ClusterLayer(QObject* parent = nullptr);
    ~ClusterLayer() override;

    // A new marker list. At the same positions as the one before (same number, same order), the
    // clusters, the fanned-out cluster and the running animations stay; any other list ends them.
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
    [[nodiscard]] std::optional<int> fannedCluster() const;
    // The corners of the hull shown while the map flies to a cluster, in world space.
    [[nodiscard]] const std::vector<QPointF>& hull() const { return mHull; }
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
    struct Fan {
        int cluster = -1;
        WorldPoint centre;
        std::vector<int> markers;  // list numbers
        std::vector<QPointF> offsets;
        double progress = 0;  // 0 folded, 1 fanned out; linear in time
    };
    struct Hit {
        Placed placed;
        bool onFace = false;
    };
    enum class CameraMove { None, Flight, Centring };
    enum class Layer { Markers, Badges, FannedMarkers, FanCentre };
    static constexpr Layer kPaintOrder[] = {Layer::Markers, Layer::Badges, Layer::FannedMarkers,
                                            Layer::FanCentre};

    [[nodiscard]] Layer layerOf(const Placed& item) const;

    void layout(const MapViewport& viewport) const;
    void placeLevels(const MapViewport& viewport, const WorldBox& box) const;
    void placeFan(const Fan& fan, const MapViewport& viewport) const;
    [[nodiscard]] std::optional<Hit> hitAt(QPointF screen, const MapViewport& viewport) const;

    void tapBadge(int cluster, const MapViewport& viewport);
    void fanOut(int cluster, const MapViewport& viewport);
    void foldBack();
    void moveCamera(const Camera& target, CameraMove kind);
    void endEverything();
    void cameraAnimationEnded();

    std::shared_ptr<const ClusterMarkers> mMarkers;
    std::unique_ptr<Clustering> mClustering;
    QPointer<MapView> mView;
    MapController* mController = nullptr;

    std::optional<double> mZoom;  // of the last viewport seen
    LevelTransition mTransition;
    std::optional<Fan> mFan;
    std::optional<Fan> mFolding;
    QVariantAnimation mFanMotion;
    QVariantAnimation mFoldMotion;
    CameraMove mCameraMove = CameraMove::None;
    bool mBusyAtPress = false;  // a press may stop the camera before its tap arrives
    Camera mCameraTarget;
    std::vector<QPointF> mHull;

    QEasingCurve mEaseIn;
    QEasingCurve mFastOutSlowIn;
    // Scratch of each frame, kept to reuse its storage.
    mutable std::vector<LevelTransition::Placement> mPlacements;
    mutable std::vector<Placed> mPlaced;
    mutable QPolygonF mHullOnScreen;
};

}  // namespace mapview
