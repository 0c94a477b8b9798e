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

void ClusterFrame::paintItem(QPainter& painter, const Placed& item, const ClusterMarkers& markers) {
    if (item.kind == Placed::Kind::Badge) {
        const QRectF badge(-kBadgeSizePx / 2, -kBadgeSizePx / 2, kBadgeSizePx, kBadgeSizePx);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markers.badgeColor());
        painter.drawEllipse(badge);
        painter.setPen(Qt::white);
        // Faces may draw with a font of their own; counts use the default one.
        painter.setFont(QFont());
        painter.drawText(badge, Qt::AlignCenter, QString::number(item.count));
    } else {
        const double half = ClusterMarkers::kBoxSizePx / 2;
        markers.paintFace(painter, item.id, QPointF(-half, -half));
    }
}

void ClusterFrame::paintFaded(QPainter& painter, const Placed& item,
                              const ClusterMarkers& markers) const {
    // Text under an opacity takes the painter's slow path (several times the cost of
    // the item): the item is drawn opaque aside, where it lies on the device within a
    // pixel, and that copy blends in on whole pixels: the pixels of the item in place.
    const double side =
        (item.kind == Placed::Kind::Badge ? kBadgeSizePx : ClusterMarkers::kBoxSizePx) +
        2 * kAsideMarginPx;
    const QTransform toDevice = painter.deviceTransform();
    const QRectF reach = toDevice.mapRect(QRectF(-side / 2, -side / 2, side, side));
    const QPoint pixel(int(std::floor(reach.left())), int(std::floor(reach.top())));
    const QSize pixels(int(std::ceil(reach.right())) - pixel.x(),
                       int(std::ceil(reach.bottom())) - pixel.y());
    if (mAside.width() < pixels.width() || mAside.height() < pixels.height())
        mAside = QImage(pixels.expandedTo(mAside.size()), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter aside(&mAside);
        aside.setCompositionMode(QPainter::CompositionMode_Source);
        aside.fillRect(QRect(QPoint(0, 0), pixels), Qt::transparent);
        aside.setCompositionMode(QPainter::CompositionMode_SourceOver);
        aside.setRenderHint(QPainter::Antialiasing);
        aside.setTransform(toDevice * QTransform::fromTranslate(-pixel.x(), -pixel.y()));
        paintItem(aside, item, markers);
    }
    // Without a transform of its own the painter still maps to the device: by the widget's
    // place in its window and by the pixel ratio. Undone, the copy lands on device pixels.
    painter.resetTransform();
    const QTransform underneath = painter.deviceTransform();
    painter.setTransform(QTransform::fromTranslate(pixel.x(), pixel.y()) * underneath.inverted());
    painter.setOpacity(item.opacity);
    painter.drawImage(QPointF(0, 0), mAside, QRectF(QPoint(0, 0), pixels));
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
    for (const Layer layer : kPaintOrder) {
        for (std::size_t i = 0; i < mPlaced.size(); ++i) {
            const Placed& item = mPlaced[i];
            if (mLayers[i] != layer || item.opacity <= 0)
                continue;
            QTransform local;
            local.translate(item.screen.x(), item.screen.y());
            local.rotate(bearingDegrees);
            painter.setTransform(local * base);
            if (item.opacity >= 1) {
                painter.setOpacity(1);
                paintItem(painter, item, markers);
            } else {
                paintFaded(painter, item, markers);
            }
        }
    }
    painter.restore();
}

}  // namespace mapview
