// What a frame of the cluster layer shows: the items of the level in view, moving and fading
// between levels, the fanned-out markers, and their painting.

#include <QFont>
#include <QPainter>
#include <limits>

#include "mapview/cluster_layer.h"
#include "mapview/projection.h"

namespace mapview {
namespace {

// How far beyond the screen an item may stand and still reach into it: half a marker's box
// (turned) and the widest fan-out.
constexpr double kViewMarginPx = 160;

QPointF toQt(WorldPoint p) {
    return {p.x, p.y};
}

}  // namespace

// Each call lays out afresh for the given viewport.
const std::vector<ClusterLayer::Placed>& ClusterLayer::placed(const MapViewport& viewport) const {
    layout(viewport);
    return mPlaced;
}

void ClusterLayer::layout(const MapViewport& viewport) const {
    // Nothing is laid out without a list or without any marker that has a place.
    mPlaced.clear();
    if (!mMarkers || !mClustering || mClustering->listMarker.empty())
        return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    WorldBox box{inf, inf, -inf, -inf};
    for (const QPointF corner : viewport.screenCornersInWorld()) {
        box = {std::min(box.minX, corner.x()), std::min(box.minY, corner.y()),
               std::max(box.maxX, corner.x()), std::max(box.maxY, corner.y())};
    }
    // The pixel margin becomes world units at the camera's zoom.
    const double margin = kViewMarginPx / pixelsPerWorldAtZoom(viewport.camera().zoom);
    box = {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};
    // Level items go first, then the folding fan, then the opening one; within a paint layer that
    // is their drawing order.
    placeLevels(viewport, box);
    if (mFolding)
        placeFan(*mFolding, viewport);
    if (mFan)
        placeFan(*mFan, viewport);
}

void ClusterLayer::placeLevels(const MapViewport& viewport, const WorldBox& box) const {
    const ClusterIndex& index = mClustering->index;
    // The badge of a fanning or folding cluster fades from 1 at progress 0 to kFannedBadgeOpacity
    // at progress 1 along the ease-in curve; both fans are checked since one may fold while
    // another opens.
    const auto fanOpacity = [this](const ClusterIndex::Item item) {
        double opacity = 1;
        for (const auto* fan : {&mFan, &mFolding}) {
            if (*fan && item.isCluster && (*fan)->cluster == item.id) {
                opacity *=
                    1 - (1 - kFannedBadgeOpacity) * mEaseIn.valueForProgress((*fan)->progress);
            }
        }
        return opacity;
    };
    mPlacements.clear();
    mTransition.place(index, mClustering->grid, box, mPlacements);
    for (const LevelTransition::Placement& placement : mPlacements) {
        const ClusterIndex::Item item = placement.item;
        Placed placed;
        placed.kind = item.isCluster ? Placed::Kind::Badge : Placed::Kind::Marker;
        // Badges keep the cluster id; markers are reported by list index.
        placed.id = item.isCluster ? item.id : mClustering->listMarker[item.id];
        placed.count = item.isCluster ? index.clusters()[item.id].count : 1;
        placed.screen = viewport.worldToScreen(toQt(placement.place));
        placed.opacity = placement.opacity * fanOpacity(item);
        mPlaced.push_back(placed);
    }
}

void ClusterLayer::placeFan(const Fan& fan, const MapViewport& viewport) const {
    const QPointF centre = viewport.worldToScreen(toQt(fan.centre));
    QTransform turn;
    turn.rotate(viewport.camera().bearingDegrees);
    // Each offset is turned by the bearing and scaled by the eased progress, so markers move from
    // the badge (0) to their full fan-out place (1) and turn with the map.
    const double spread = mFastOutSlowIn.valueForProgress(fan.progress);
    for (std::size_t i = 0; i < fan.markers.size(); ++i) {
        mPlaced.push_back({Placed::Kind::FannedMarker, fan.markers[i], 1,
                           centre + turn.map(fan.offsets[i]) * spread, 1.0});
    }
}

// ---- Painting ----

ClusterLayer::Layer ClusterLayer::layerOf(const Placed& item) const {
    switch (item.kind) {
        case Placed::Kind::Marker:
            return Layer::Markers;
        case Placed::Kind::FannedMarker:
            return Layer::FannedMarkers;
        case Placed::Kind::Badge:
            break;
    }
    const auto isFanOf = [&item](const std::optional<Fan>& fan) {
        return fan && fan->cluster == item.id;
    };
    // The fanned or folding cluster's badge goes to FanCentre, painted after the fanned markers so
    // a tap still reaches it.
    return isFanOf(mFan) || isFanOf(mFolding) ? Layer::FanCentre : Layer::Badges;
}

void ClusterLayer::paint(QPainter& painter, const MapViewport& viewport) {
    layout(viewport);
    // A hull is drawn even when nothing is placed.
    if (mPlaced.empty() && mHull.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The hull is drawn first, under every item.
    if (mHull.size() >= 3) {
        mHullOnScreen.clear();
        for (const QPointF corner : mHull)
            mHullOnScreen.append(viewport.worldToScreen(corner));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kHullColor));
        painter.drawPolygon(mHullOnScreen);
    }
    // Each item gets its own frame: moved to its screen point and turned by the bearing, on top of
    // the painter's existing transform.
    const QTransform base = painter.transform();
    const double bearing = viewport.camera().bearingDegrees;
    const double half = ClusterMarkers::kBoxSizePx / 2;
    const QRectF badge(-kBadgeSizePx / 2, -kBadgeSizePx / 2, kBadgeSizePx, kBadgeSizePx);
    const QColor badgeColor = mMarkers->badgeColor();
    // Faces may draw with a font of their own; counts use the default one.
    const QFont badgeFont;
    // Lone markers, then badges over them, then the fanned-out markers, and last the faded
    // badge of their cluster, which a tap must still reach to fold them back.
    for (const Layer layer : kPaintOrder) {
        for (const Placed& item : mPlaced) {
            // Every layer scans the whole list; fully transparent items are skipped.
            if (layerOf(item) != layer || item.opacity <= 0)
                continue;
            QTransform local;
            local.translate(item.screen.x(), item.screen.y());
            local.rotate(bearing);
            painter.setTransform(local * base);
            painter.setOpacity(item.opacity);
            if (item.kind == Placed::Kind::Badge) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(badgeColor);
                painter.drawEllipse(badge);
                painter.setPen(Qt::white);
                painter.setFont(badgeFont);
                painter.drawText(badge, Qt::AlignCenter, QString::number(item.count));
            } else {
                // The face's box starts at minus half its size, so it is centred on the placed
                // point.
                mMarkers->paintFace(painter, item.id, QPointF(-half, -half));
            }
        }
    }
    // Restoring undoes the transform, opacity, pen, brush and font set for the items.
    painter.restore();
}

}  // namespace mapview
