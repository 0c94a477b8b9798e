#include "mapview/tile_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
    painter.fillRect(image.rect(), QColor::fromRgba(TileLayer::kBackground));
    paint(painter);
}

}  // namespace

TileLayer::TileLayer(QNetworkAccessManager* network, const QString& serverUrl,
                     const QString& diskCacheDirectory, QObject* parent)
    : QObject(parent), mLoader(network, serverUrl, diskCacheDirectory) {
    mClock.start();
    connect(&mLoader, &TileLoader::tileLoaded, this, &TileLayer::addTile);
    connect(&mLoader, &TileLoader::tileFailed, this, [this](TileId id) {
        // The stand-in or the background stays where the tile would be.
        mFailed.insert(id);
        emit repaintNeeded();
    });
    mZoomSettle.setSingleShot(true);
    mZoomSettle.setInterval(kZoomSettleMs);
    connect(&mZoomSettle, &QTimer::timeout, this, &TileLayer::settleZoom);
    // One band per pass of the event loop: input and frames come in between.
    mPrepareTimer.setSingleShot(true);
    mPrepareTimer.setInterval(0);
    connect(&mPrepareTimer, &QTimer::timeout, this, &TileLayer::prepareBand);
    mReleaseSpare.setSingleShot(true);
    mReleaseSpare.setInterval(kReleaseSpareMs);
    connect(&mReleaseSpare, &QTimer::timeout, this, &TileLayer::releaseSpare);
}

void TileLayer::settleZoom() {
    mZoomSettle.stop();
    mAhead.active = false;
    if (!mZoomChanging)
        return;
    mZoomChanging = false;
    mReleaseSpare.start();
    emit repaintNeeded();
}

void TileLayer::releaseSpare() {
    if (mZoomChanging || !mPicture.blended.empty())
        return;
    mPicture.releaseSpare();
    mAhead = {};
    if (!mResting.active)
        mResting = {};
}

void TileLayer::update(const MapViewport& viewport, std::optional<CameraMove> move) {
    const double zoom = viewport.camera().zoom;
    if (mLastZoom && *mLastZoom != zoom) {
        mZoomChanging = true;
        mZoomSettle.start();
    }
    mLastZoom = zoom;
    const int z = tileZoomForZoom(zoom);
    if (mZoomChanging) {
        if (move) {
            startPreparing(mResting, MapViewport(move->to, viewport.size()), 0, false);
            // The picture of the level the camera has just come to is kept for the frame.
            const bool aheadIsDue = mAhead.active && mAhead.picture.tileZoom() == z;
            const auto next = nextLevelCamera(viewport.camera(), *move);
            if (next && !aheadIsDue)
                startPreparing(mAhead, MapViewport(*next, viewport.size()), 0, true);
        } else {
            startPreparing(mResting, viewport, kPrepareAfterMs, false);
        }
    }

    for (const TileId& tile : tileCover(viewport, z, kPanBufferTiles)) {
        const TileId id = tile.wrapped();
        if (mCache.contains(id)) {
            if (!mKept.contains(id))
                mFadeStartMs[id] = mClock.elapsed();
        } else if (!mFailed.contains(id)) {
            mLoader.request(id);
        }
    }

    std::unordered_set<TileId, TileIdHash> keep;
    for (const TileId& tile : tileCover(viewport, z, kKeepBufferTiles))
        keep.insert(tile.wrapped());
    std::vector<TileId> unwanted;
    mLoader.forEachLoading([&](TileId id) {
        if (!keep.contains(id))
            unwanted.push_back(id);
    });
    for (const TileId& id : unwanted)
        mLoader.cancel(id);
    // A failed tile is tried again once it has left the view and comes back.
    std::erase_if(mFailed, [&](const TileId& id) { return !keep.contains(id); });
    mKept = std::move(keep);
}

void TileLayer::addTile(TileId id, const QImage& image) {
    const bool drawnIn = isCurrent(mPicture) && mPicture.arrived.size() < kMaxArrivals;
    mFailed.erase(id);
    mCache.insert(id, image);
    if (drawnIn) {
        mPicture.arrived.push_back(id);
        mPicture.cacheGeneration = mCache.generation();
        mPicture.failedCount = mFailed.size();
    }
    mFadeStartMs[id] = mClock.elapsed();
    // What is drawn ahead is drawn again with the tile.
    if ((mResting.active || mAhead.active) && !mPrepareTimer.isActive())
        mPrepareTimer.start(0);
    emit repaintNeeded();
}

bool TileLayer::isFading() const {
    const qint64 now = mClock.elapsed();
    return std::any_of(mFadeStartMs.begin(), mFadeStartMs.end(),
                       [this, now](const auto& entry) { return now - entry.second < mFadeInMs; });
}

double TileLayer::opacity(TileId id) {
    const auto found = mFadeStartMs.find(id);
    if (found == mFadeStartMs.end())
        return 1;
    if (mFadeInMs <= 0) {
        mFadeStartMs.erase(found);
        return 1;
    }
    const double opacity = double(mClock.elapsed() - found->second) / double(mFadeInMs);
    if (opacity >= 1) {
        mFadeStartMs.erase(found);
        return 1;
    }
    return std::max(0.0, opacity);
}

void TileLayer::paint(QPainter& painter, const MapViewport& viewport) {
    const quint64 drawsBefore = mTileDraws;
    paintPicture(painter, viewport);
    if (mTileDraws != drawsBefore)
        ++mFramesDrawingTiles;
}

void TileLayer::paintPicture(QPainter& painter, const MapViewport& viewport) {
    drawArrivals(mPicture);
    if (pictureFits(viewport))
        return show(painter, viewport, std::nullopt);
    if (mZoomChanging) {
        // One transformed copy instead of every tile scaled again: as a browser map does
        // during a zoom.
        auto standIn = isCurrent(mPicture) ? standInTransform(mPicture, viewport) : std::nullopt;
        if (!standIn && takeStandIn(viewport))
            standIn = standInTransform(mPicture, viewport);
        if (standIn)
            return show(painter, viewport, standIn);
    }
    if (!takePrepared(viewport)) {
        if (!mZoomChanging) {
            mResting.active = false;
            mPrepareTimer.stop();
        }
        beginPicture(mPicture, viewport, false);
        drawRows(mPicture, 0, mPicture.image.height(), false);
        ++mPictureDraws;
    }
    show(painter, viewport, std::nullopt);
}

void TileLayer::show(QPainter& painter, const MapViewport& viewport,
                     std::optional<QTransform> standIn) {
    const QRectF screen(QPointF(0, 0), viewport.size());
    if (standIn) {
        if (blendFades(mPicture, standIn->inverted().mapRect(screen)))
            emit repaintNeeded();
        painter.save();
        painter.setTransform(*standIn, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QPointF(0, 0), mPicture.current());
        painter.restore();
        return;
    }
    // Where the picture's middle lies now; whole pixels keep the copy a plain blit.
    const QSizeF size(mPicture.image.size());
    const QPointF middle = viewport.worldToScreen(mPicture.centreWorld);
    const QPointF corner = middle - QPointF(size.width(), size.height()) / 2;
    const QPointF topLeft(std::round(corner.x()), std::round(corner.y()));
    painter.drawImage(topLeft, mPicture.image);
    // Copied as it is, the picture needs no copy of its own with the fades in it.
    if (blendFades(mPicture, screen.translated(-topLeft), &painter, topLeft.toPoint()))
        emit repaintNeeded();
}

bool TileLayer::blendFades(TilePicture& picture, const QRectF& visible, QPainter* frame,
                           QPoint at) {
    if (frame && !picture.blended.empty()) {
        picture.blended.clear();
        picture.shownMatches = false;
    }
    if (mFadeStartMs.empty() && picture.blended.empty())
        return false;
    const MapViewport drawn = picture.viewport();
    const int z = picture.tileZoom();
    const QTransform tileToPicture = drawn.tileToScreenTransform(z);
    bool fading = false;
    for (const TileId& tile : tileCover(drawn, z, 0)) {
        const TileId id = tile.wrapped();
        const bool wasBlended = picture.blended.contains(tile);
        if (!wasBlended && !mFadeStartMs.contains(id))
            continue;
        const QImage* image = mCache.find(id);
        // Without its image the picture shows the tile's stand-ins already.
        const double alpha = image ? opacity(id) : 1;
        if (alpha >= 1) {
            if (wasBlended)
                picture.blend(tileToPicture, tile, 1, picture.image.rect());
            continue;
        }
        fading = true;
        // Out of sight it is blended when it comes into view.
        if (!tileToPicture.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(visible))
            continue;
        if (!picture.hasStandIns(tile)) {
            reuseOrAllocate(picture.standIns, picture.image.size());
            paintWithin(picture.standIns, tileToPicture.map(QRectF(tile.x, tile.y, 1, 1)),
                        [&](QPainter& painter) {
                            painter.setTransform(tileToPicture);
                            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                            paintStandIns(painter, tile);
                        });
            picture.standInsDrawn.insert(tile);
            ++mTileDraws;
        }
        const QImage* transparent = image->hasAlphaChannel() ? image : nullptr;
        if (frame)
            picture.compose(*frame, at, tileToPicture, tile, alpha, visible.toAlignedRect(),
                            transparent);
        else
            picture.blend(tileToPicture, tile, alpha, visible.toAlignedRect(), transparent);
    }
    if (!fading) {
        picture.endFades();
        if (!mZoomChanging)
            mReleaseSpare.start();
    }
    // Tiles that arrived outside the view are done fading by the time they come into it.
    const qint64 now = mClock.elapsed();
    std::erase_if(mFadeStartMs,
                  [this, now](const auto& entry) { return now - entry.second >= mFadeInMs; });
    return fading;
}

void TileLayer::drawArrivals(TilePicture& picture) {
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
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPointF(0, 0), picture.image);
            }
            ++mTileDraws;
        }
    }
    picture.arrived.clear();
}

QSize TileLayer::pictureSize(const MapViewport& viewport) {
    return (viewport.size() + QSizeF(2, 2) * kPictureMarginPx).toSize();
}

void TileLayer::beginPicture(TilePicture& picture, const MapViewport& viewport,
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
    picture.cacheGeneration = mCache.generation();
    picture.failedCount = mFailed.size();
}

void TileLayer::drawRows(TilePicture& picture, int top, int bottom, bool withStandIns) {
    ++mTileDraws;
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
        std::memcpy(picture.shown.scanLine(top), picture.image.constScanLine(top),
                    size_t(line * (bottom - top)));
        picture.standInsComplete = picture.shownMatches = bottom == picture.image.height();
    }
}

bool TileLayer::isCurrent(const TilePicture& p) const {
    return !p.image.isNull() && p.cacheGeneration == mCache.generation() &&
           p.failedCount == mFailed.size();
}

bool TileLayer::pictureFits(const MapViewport& viewport) const {
    const TilePicture& p = mPicture;
    if (!isCurrent(p) || p.image.size() != pictureSize(viewport) ||
        p.camera.zoom != viewport.camera().zoom ||
        p.camera.bearingDegrees != viewport.camera().bearingDegrees)
        return false;
    const QPointF moved = viewport.worldToScreen(p.centreWorld) - viewport.screenCentre();
    return std::abs(moved.x()) <= kPictureMarginPx && std::abs(moved.y()) <= kPictureMarginPx;
}

std::optional<QTransform> TileLayer::standInTransform(const TilePicture& picture,
                                                      const MapViewport& viewport) {
    if (picture.image.size() != pictureSize(viewport) ||
        picture.tileZoom() != tileZoomForZoom(viewport.camera().zoom))
        return std::nullopt;
    const MapViewport drawn = picture.viewport();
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

void TileLayer::paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area,
                           Drawn drawn) {
    const int z = tileZoomForZoom(viewport.camera().zoom);
    const QTransform tileToScreen = viewport.tileToScreenTransform(z);
    painter.save();
    painter.setTransform(tileToScreen, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileId& tile : tileCover(viewport, z, 0)) {
        if (!tileToScreen.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(area))
            continue;
        const QImage* image = drawn == Drawn::Tiles ? mCache.find(tile.wrapped()) : nullptr;
        if (image)
            painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image);
        else
            paintStandIns(painter, tile);
    }
    painter.restore();
}

void TileLayer::paintStandIns(QPainter& painter, TileId tile) {
    // The nearest loaded level above, scaled up; then loaded tiles below over it, so that a
    // partly loaded lower level still shows the level above in its gaps.
    for (int levels = 1; levels <= std::min(kParentLevels, tile.zoom); ++levels) {
        const TileId parent = tile.ancestor(levels);
        const QImage* image = mCache.find(parent.wrapped());
        if (!image)
            continue;
        const int parts = 1 << levels;
        const double side = double(image->width()) / parts;
        const QRectF source((tile.x - parent.x * parts) * side, (tile.y - parent.y * parts) * side,
                            side, side);
        painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image, source);
        break;
    }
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
