#pragma once

// What one frame of a cluster layer draws, and what a point of the screen hits in it. Items go in
// layers: lone markers, badges over them, the fanned-out markers over those, and on top the faded
// badge of their cluster, which a tap must still reach to fold them back. Markers and badges turn
// with the map.

#include <QImage>
#include <QPolygonF>
#include <QRgb>
#include <optional>
#include <vector>

#include "mapview/cluster_markers.h"

class QPainter;

namespace mapview {

class ClusterFrame final {
public:
    static constexpr double kBadgeSizePx = 40;
    static constexpr QRgb kHullColor = 0xFF00FF00;

    // One thing drawn, at the state its animations have reached.
    struct Placed {
        enum class Kind { Marker, Badge, FannedMarker };
        Kind kind = Kind::Marker;
        int id = 0;      // the marker's number in the list, or the cluster's id in the index
        int count = 1;   // markers under a badge
        QPointF screen;  // centre of the marker's box or of the badge
        double opacity = 1;
    };
    enum class Layer { Markers, Badges, FannedMarkers, FanCentre };
    struct Hit {
        Placed placed;
        bool onFace = false;  // on a marker's face, not only in its box
    };

    void clear();
    void add(const Placed& item, Layer layer);
    // In the order added.
    [[nodiscard]] const std::vector<Placed>& placed() const { return mPlaced; }

    // The topmost item that shows at `screen`, on a map turned by `bearingDegrees`.
    [[nodiscard]] std::optional<Hit> hitAt(QPointF screen, double bearingDegrees,
                                           const ClusterMarkers& markers) const;
    // The hull (corners on screen; drawn from three on) under the items, layer by layer.
    void paint(QPainter& painter, double bearingDegrees, const ClusterMarkers& markers,
               const QPolygonF& hull) const;

private:
    // Room around an item drawn aside for its edges' smoothing.
    static constexpr double kAsideMarginPx = 2;

    static void paintItem(QPainter& painter, const Placed& item, const ClusterMarkers& markers);
    // An item under its opacity, on the painter's transform at the item.
    void paintFaded(QPainter& painter, const Placed& item, const ClusterMarkers& markers) const;

    static constexpr Layer kPaintOrder[] = {Layer::Markers, Layer::Badges, Layer::FannedMarkers,
                                            Layer::FanCentre};

    std::vector<Placed> mPlaced;
    std::vector<Layer> mLayers;  // of each placed item
    mutable QImage mAside;       // an item drawn before it blends
};

}  // namespace mapview
