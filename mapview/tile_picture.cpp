#include "mapview/tile_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstring>

#include "mapview/tile_cover.h"

namespace mapview {

namespace {

// The pixels whose centres lie in `area`: the ones the painter fills for it.
QRect coveredPixels(const QRectF& area) {
    // A pixel i has its centre at i + 0.5, so first(edge) is the first index whose centre is at or
    // past the edge. For example, left 10.3 and right 20.7 give ceil(9.8) = 10 and ceil(20.2) - 1
    // = 20: pixels 10 to 20, with centres 10.5 to 20.5. Tiles that share an edge therefore get
    // disjoint pixel ranges.
    const auto first = [](double edge) { return int(std::ceil(edge - 0.5)); };
    return QRect(QPoint(first(area.left()), first(area.top())),
                 QPoint(first(area.right()) - 1, first(area.bottom()) - 1));
}

}  // namespace

int TilePicture::tileZoom() const {
    return tileZoomForZoom(camera.zoom);
}

void TilePicture::restart() {
    endFades();
    arrived.clear();
    // With this flag cleared, the next blend copies `image` into `shown` again.
    shownMatches = false;
}

void TilePicture::endFades() {
    blended.clear();
    standInsComplete = false;
    standInsDrawn.clear();
}

void TilePicture::releaseSpare() {
    // While a tile is blended, current() returns `shown`, so its memory must stay.
    if (!blended.empty())
        return;
    endFades();
    shown = QImage();
    shownMatches = false;
    standIns = QImage();
}

void TilePicture::compose(QPainter& painter, QPoint at, const QTransform& tileToPicture,
                          TileId tile, double opacity, const QRect& within,
                          const QImage* transparentTile) const {
    // Mapping a rectangle gives a closed polygon of five points, the first one repeated at the
    // end.
    const QPolygonF area = tileToPicture.map(QRectF(tile.x, tile.y, 1, 1));
    painter.save();
    painter.translate(at);
    QRect pixels = coveredPixels(area.boundingRect());
    // Turned, the footprint is no rectangle: it clips.
    const bool rectangular =
        area.size() == 5 && (area[0].x() == area[3].x()) && (area[0].y() == area[1].y());
    if (!rectangular) {
        QPainterPath path;
        path.addPolygon(area);
        painter.setClipPath(path, Qt::IntersectClip);
        pixels = area.boundingRect().toAlignedRect();
    }
    // The pixels are limited to the image's bounds and to `within`.
    pixels &= image.rect() & within;
    painter.setClipRect(within, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (opacity >= 1) {
        painter.drawImage(pixels.topLeft(), image, pixels);
    } else {
        painter.drawImage(pixels.topLeft(), standIns, pixels);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(opacity);
        if (transparentTile) {
            // The tile's unit cell is drawn through the tile-to-picture transform, scaled smoothly
            // into place.
            painter.setTransform(tileToPicture, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *transparentTile);
        } else {
            painter.drawImage(pixels.topLeft(), image, pixels);
        }
    }
    painter.restore();
}

void TilePicture::blend(const QTransform& tileToPicture, TileId tile, double opacity,
                        const QRect& within, const QImage* transparentTile) {
    if (!shownMatches) {
        // The first blend after restart copies `image` byte for byte. This relies on both images
        // being RGB32 of one size, which reuseOrAllocate ensures for `shown`.
        reuseOrAllocate(shown, image.size());
        std::memcpy(shown.bits(), image.constBits(), size_t(image.sizeInBytes()));
        shownMatches = true;
    }
    QPainter painter(&shown);
    // At full opacity the whole picture is allowed, so the tile's entire footprint matches `image`
    // again and not only the part within the current area.
    compose(painter, {0, 0}, tileToPicture, tile, opacity, opacity >= 1 ? image.rect() : within,
            transparentTile);
    // Once `blended` is empty, current() returns `image` again.
    if (opacity >= 1)
        blended.erase(tile);
    else
        blended.insert(tile);
}

void reuseOrAllocate(QImage& image, QSize size) {
    // The format is checked as well as the size because the blend's memcpy assumes the same byte
    // layout as `image`.
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
}

}  // namespace mapview
