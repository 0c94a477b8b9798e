#include "mapview/cluster_frame.h"

#include <QFont>
#include <QPainter>
#include <cmath>

namespace mapview {

void ClusterFrame::clear() {
    mPlaced.clear();
    mLayers.clear();
}

void ClusterFrame::add(const Placed& item, Layer layer) {
    mPlaced.push_back(item);
    mLayers.push_back(layer);
}

std::optional<ClusterFrame::Hit> ClusterFrame::hitAt(QPointF screen, double bearingDegrees,
                                                     const ClusterMarkers& markers) const {
    QTransform unturn;
    unturn.rotate(-bearingDegrees);
    const double half = ClusterMarkers::kBoxSizePx / 2;
    // The topmost first: the reverse of the painting order.
    for (auto layer = std::rbegin(kPaintOrder); layer != std::rend(kPaintOrder); ++layer) {
        for (std::size_t i = mPlaced.size(); i-- > 0;) {
            const Placed& item = mPlaced[i];
            if (mLayers[i] != *layer || item.opacity <= 0)
                continue;
            const QPointF local = unturn.map(screen - item.screen);
            if (item.kind == Placed::Kind::Badge) {
                if (std::hypot(local.x(), local.y()) <= kBadgeSizePx / 2)
                    return Hit{item, false};
            } else if (std::abs(local.x()) <= half && std::abs(local.y()) <= half) {
                const QPointF inBox = local + QPointF(half, half);
                return Hit{item, markers.faceRect(item.id).contains(inBox)};
            }
        }
    }
    return std::nullopt;
}

void ClusterFrame::paint(QPainter& painter, double bearingDegrees, const ClusterMarkers& markers,
                         const QPolygonF& hull) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hull.size() >= 3) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kHullColor));
        painter.drawPolygon(hull);
    }
    const QTransform base = painter.transform();
    const double half = ClusterMarkers::kBoxSizePx / 2;
    const QRectF badge(-kBadgeSizePx / 2, -kBadgeSizePx / 2, kBadgeSizePx, kBadgeSizePx);
    const QColor badgeColor = markers.badgeColor();
    // Faces may draw with a font of their own; counts use the default one.
    const QFont badgeFont;
    for (const Layer layer : kPaintOrder) {
        for (std::size_t i = 0; i < mPlaced.size(); ++i) {
            const Placed& item = mPlaced[i];
            if (mLayers[i] != layer || item.opacity <= 0)
                continue;
            QTransform local;
            local.translate(item.screen.x(), item.screen.y());
            local.rotate(bearingDegrees);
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
                markers.paintFace(painter, item.id, QPointF(-half, -half));
            }
        }
    }
    painter.restore();
}

}  // namespace mapview
