/*
 * Paints cached tiles into an offscreen picture, which is the viewport with a margin on every
 * side; where a tile is missing, its cached ancestors and descendants stand in. begin sizes the
 * picture's buffers and stamps the camera, the cache generation and mFailed's size. drawRows then
 * paints bands of rows. drawArrivals repaints only the squares of tiles that have come in, and
 * works only while isCurrent still matches that stamp. standInTransform lets an older picture be
 * shown for a moved view at the same tile level.
 */
#include "mapview/tile_drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mapview/projection.h"
#include "mapview/tile_cover.h"

namespace mapview {

namespace {

// Paints into `image` within `area` only, over the background.
template <class Paint>
void paintWithin(QImage& image, const QPolygonF& area, Paint&& paint) {
    QPainter painter(&image);
    QPainterPath clip;
    clip.addPolygon(area);
    painter.setClipPath(clip);
    // The fill comes after the clip is set, so only pixels inside the area are reset and the rest
    // of the image keeps what it had.
    painter.fillRect(image.rect(), QColor::fromRgba(TileDrawing::kBackground));
    paint(painter);
}

}  // namespace

QSize TileDrawing::pictureSize(const MapViewport& viewport) {
    return (viewport.size() + QSizeF(2, 2) * kPictureMarginPx).toSize();
}

std::optional<QTransform> TileDrawing::standInTransform(const TilePicture& picture,
                                                        const MapViewport& viewport) {
    // A picture of another size or another tile level cannot be placed over this view.
    if (picture.image.size() != pictureSize(viewport) ||
        picture.tileZoom() != tileZoomForZoom(viewport.camera().zoom))
        return std::nullopt;
    const MapViewport drawn = picture.viewport();
    // Qt applies the left transform first: picture pixels go to world space through the drawn
    // viewport, then to the current screen.
    const QTransform pictureToScreen =
        drawn.screenToWorldTransform() * viewport.worldToScreenTransform();
    bool invertible = false;
    const QTransform screenToPicture = pictureToScreen.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    // The view is convex: its corners inside the picture put all of it inside.
    const QRectF inside = QRectF(QPointF(0, 0), drawn.size()).adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    const double w = viewport.size().width();
    const double h = viewport.size().height();
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}) {
        if (!inside.contains(screenToPicture.map(corner)))
            return std::nullopt;
    }
    return pictureToScreen;
}

bool TileDrawing::isCurrent(const TilePicture& p) const {
    // Any cache insert or new failure since markCurrent makes the picture out of date.
    return !p.image.isNull() && p.cacheGeneration == mCache.generation() &&
           p.failedCount == mFailed.size();
}

void TileDrawing::markCurrent(TilePicture& picture) const {
    picture.cacheGeneration = mCache.generation();
    picture.failedCount = mFailed.size();
}

void TileDrawing::begin(TilePicture& picture, const MapViewport& viewport,
                        bool withStandIns) const {
    picture.restart();
    const QSize size = pictureSize(viewport);
    reuseOrAllocate(picture.image, size);
    if (withStandIns) {
        reuseOrAllocate(picture.standIns, size);
        reuseOrAllocate(picture.shown, size);
    }
    picture.camera = viewport.camera();
    picture.centreWorld = viewport.centreWorld();
    markCurrent(picture);
}

void TileDrawing::drawRows(TilePicture& picture, int top, int bottom, bool withStandIns) {
    ++mDraws;
    // The band runs from top up to, but not including, bottom: top 0 and bottom 100 give 100 rows.
    const QRect rows(0, top, picture.image.width(), bottom - top);
    const MapViewport drawn = picture.viewport();
    {
        QPainter painter(&picture.image);
        // Opaque, so that putting it on screen is a copy rather than a blend.
        painter.fillRect(rows, QColor::fromRgba(kBackground));
        if (rows != picture.image.rect())
            painter.setClipRect(rows);
        paintTiles(painter, drawn, rows, Drawn::Tiles);
    }
    if (withStandIns) {
        QPainter painter(&picture.standIns);
        painter.fillRect(rows, QColor::fromRgba(kBackground));
        painter.setClipRect(rows);
        paintTiles(painter, drawn, rows, Drawn::StandIns);
        // Ready to blend the level's fades in, not to be copied then.
        const qsizetype line = picture.image.bytesPerLine();
        // Copies bytes row by row, line * (bottom - top) in all: for example, 100 rows of 4000
        // bytes each copy 400000 bytes.
        std::memcpy(picture.shown.scanLine(top), picture.image.constScanLine(top),
                    size_t(line * (bottom - top)));
        // Both flags become true only when this band ends at the last row, so bands must be drawn
        // top to bottom; any other band clears them.
        picture.standInsComplete = picture.shownMatches = bottom == picture.image.height();
    }
}

void TileDrawing::drawArrivals(TilePicture& picture) {
    if (picture.arrived.empty())
        return;
    // Too many came: the picture is drawn anew.
    if (!isCurrent(picture)) {
        picture.arrived.clear();
        return;
    }
    const MapViewport drawn = picture.viewport();
    const QRectF bounds(QPointF(0, 0), drawn.size());
    const QTransform levelToPicture = drawn.tileToScreenTransform(picture.tileZoom());
    // Each copy of the world side by side in the picture.
    const int copies =
        int(std::ceil(bounds.width() / pixelsPerWorldAtZoom(picture.camera.zoom))) + 1;
    // A tile changes what is drawn within its own square only: as itself, as the stand-in of
    // the tiles within it, or as one within a missing tile.
    for (const TileId& id : picture.arrived) {
        const QTransform tileToPicture = drawn.tileToScreenTransform(id.zoom);
        for (int copy = -copies; copy <= copies; ++copy) {
            // The tile's square is shifted by copy times id.tilesPerSide() columns.
            const QPolygonF area =
                tileToPicture.map(QRectF(id.x + copy * id.tilesPerSide(), id.y, 1, 1));
            const QRectF reach = area.boundingRect();
            if (!reach.intersects(bounds))
                continue;
            paintWithin(picture.image, area, [&](QPainter& painter) {
                paintTiles(painter, drawn, reach, Drawn::Tiles);
            });
            if (picture.standInsComplete) {
                paintWithin(picture.standIns, area, [&](QPainter& painter) {
                    paintTiles(painter, drawn, reach, Drawn::StandIns);
                });
            }
            std::erase_if(picture.standInsDrawn, [&](const TileId& tile) {
                return levelToPicture.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(reach);
            });
            if (picture.shownMatches) {
                QPainter painter(&picture.shown);
                QPainterPath clip;
                clip.addPolygon(area);
                painter.setClipPath(clip);
                // Source mode replaces the clipped pixels of shown with those of image, rather
                // than blending over them.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPointF(0, 0), picture.image);
            }
            ++mDraws;
        }
    }
    picture.arrived.clear();
}

void TileDrawing::drawStandIns(TilePicture& picture, TileId tile, const QTransform& tileToPicture) {
    // drawStandIns may come before any full drawing, so the buffer is made to the picture's size
    // here.
    reuseOrAllocate(picture.standIns, picture.image.size());
    paintWithin(picture.standIns, tileToPicture.map(QRectF(tile.x, tile.y, 1, 1)),
                [&](QPainter& painter) {
                    // The clip was set in picture pixels before this, so it stays put while the
                    // drawing uses tile units.
                    painter.setTransform(tileToPicture);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    paintStandIns(painter, tile);
                });
    picture.standInsDrawn.insert(tile);
    ++mDraws;
}

void TileDrawing::paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area,
                             Drawn drawn) {
    const int z = tileZoomForZoom(viewport.camera().zoom);
    const QTransform tileToScreen = viewport.tileToScreenTransform(z);
    painter.save();
    // Combined with the painter's transform, so a clip or transform set by the caller still holds.
    painter.setTransform(tileToScreen, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileId& tile : tileCover(viewport, z, 0)) {
        if (!tileToScreen.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(area))
            continue;
        // In StandIns mode the tile itself is never looked up, so every tile is drawn from its
        // ancestors and descendants.
        const QImage* image = drawn == Drawn::Tiles ? mCache.find(tile.wrapped()) : nullptr;
        if (image)
            painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image);
        else
            paintStandIns(painter, tile);
    }
    painter.restore();
}

void TileDrawing::paintStandIns(QPainter& painter, TileId tile) {
    // The nearest loaded level above, scaled up; then loaded tiles below over it, so that a
    // partly loaded lower level still shows the level above in its gaps.
    for (int levels = 1; levels <= std::min(kParentLevels, tile.zoom); ++levels) {
        const TileId parent = tile.ancestor(levels);
        const QImage* image = mCache.find(parent.wrapped());
        if (!image)
            continue;
        const int parts = 1 << levels;
        const double side = double(image->width()) / parts;
        // Worked example: an ancestor two levels up at x 2, y 1 with a 256-pixel image gives parts
        // 4 and side 64, so tile x 10, y 7 reads from ((10 - 8) * 64, (7 - 4) * 64) = (128, 192).
        const QRectF source((tile.x - parent.x * parts) * side, (tile.y - parent.y * parts) * side,
                            side, side);
        painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image, source);
        // Only the nearest cached ancestor is drawn.
        break;
    }
    // Each deeper level paints over the one before, down to kChildLevels or the last native level.
    for (int levels = 1; levels <= kChildLevels && tile.zoom + levels <= kMaxNativeTileZoom;
         ++levels) {
        const int parts = 1 << levels;
        for (int dy = 0; dy < parts; ++dy) {
            for (int dx = 0; dx < parts; ++dx) {
                const TileId child{tile.zoom + levels, tile.x * parts + dx, tile.y * parts + dy};
                if (const QImage* image = mCache.find(child.wrapped()))
                    painter.drawImage(QRectF(tile.x + double(dx) / parts,
                                             tile.y + double(dy) / parts, 1.0 / parts, 1.0 / parts),
                                      *image);
            }
        }
    }
}

}  // namespace mapview
