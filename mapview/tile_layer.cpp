/*
 * Drives the tile layer. update requests the tiles around the view, cancels loads outside a wider
 * keep area, restarts fades for tiles coming back from memory, and forgets failures outside the
 * keep area. The loader's signals feed addTile and the failed set. paint either reuses the
 * picture, shows it scaled during a zoom change, takes one drawn ahead, or draws it anew, then
 * puts it on screen and blends the fades. Two single-shot timers share the zoom state: one ends a
 * zoom change after it stands still, the other frees spare memory after the map rests.
 */
#include "mapview/tile_layer.h"

#include <QPainter>
#include <cmath>
#include <vector>

#include "mapview/tile_cover.h"

namespace mapview {

TileLayer::TileLayer(QNetworkAccessManager* network, const QString& serverUrl,
                     const QString& diskCacheDirectory, QObject* parent)
    : QObject(parent), mLoader(network, serverUrl, diskCacheDirectory) {
    connect(&mLoader, &TileLoader::tileLoaded, this, &TileLayer::addTile);
    // A failed tile is not requested again by update until it has left the keep area.
    connect(&mLoader, &TileLoader::tileFailed, this, [this](TileId id) {
        // The stand-in or the background stays where the tile would be.
        mFailed.insert(id);
        emit repaintNeeded();
    });
    mZoomSettle.setSingleShot(true);
    mZoomSettle.setInterval(kZoomSettleMs);
    connect(&mZoomSettle, &QTimer::timeout, this, &TileLayer::settleZoom);
    mReleaseSpare.setSingleShot(true);
    mReleaseSpare.setInterval(kReleaseSpareMs);
    connect(&mReleaseSpare, &QTimer::timeout, this, &TileLayer::releaseSpare);
}

void TileLayer::settleZoom() {
    // Stopped so that an explicit call is not followed by the timer firing again.
    mZoomSettle.stop();
    mAhead.endAnimation();
    if (!mZoomChanging)
        return;
    mZoomChanging = false;
    // Spare memory is freed only after kReleaseSpareMs of rest.
    mReleaseSpare.start();
    emit repaintNeeded();
}

void TileLayer::releaseSpare() {
    // Skipped while the zoom changes or the picture still holds blended tiles; blendFades restarts
    // the timer once the fades are over.
    if (mZoomChanging || !mPicture.blended.empty())
        return;
    mPicture.releaseSpare();
    mAhead.releaseSpare();
}

void TileLayer::update(const MapViewport& viewport, std::optional<CameraMove> move) {
    const double zoom = viewport.camera().zoom;
    // The first update only records the zoom. Any later change restarts the settle timer, so the
    // zoom settles kZoomSettleMs after its last change.
    if (mLastZoom && *mLastZoom != zoom) {
        mZoomChanging = true;
        mZoomSettle.start();
    }
    mLastZoom = zoom;
    if (mZoomChanging)
        mAhead.prepare(viewport, move);

    const int z = tileZoomForZoom(zoom);
    for (const TileId& tile : tileCover(viewport, z, kPanBufferTiles)) {
        const TileId id = tile.wrapped();
        // A tile that is in memory but was outside the last keep area fades in again. Tiles
        // already kept are not restarted on every update.
        if (mCache.contains(id)) {
            if (!mKept.contains(id))
                mFades.start(id);
        } else if (!mFailed.contains(id)) {
            mLoader.request(id);
        }
    }

    TileSet keep;
    for (const TileId& tile : tileCover(viewport, z, kKeepBufferTiles))
        keep.insert(tile.wrapped());
    // Collected first and cancelled after the walk, so cancel is never called from inside
    // forEachLoading.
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
    // Read before the insert, so that only a picture that was current takes the tile as an arrival
    // and is marked current again. Past kMaxArrivals queued arrivals the picture stays old and is
    // drawn anew.
    const bool drawnIn = mDrawing.isCurrent(mPicture) && mPicture.arrived.size() < kMaxArrivals;
    mFailed.erase(id);
    mCache.insert(id, image);
    if (drawnIn) {
        mPicture.arrived.push_back(id);
        mDrawing.markCurrent(mPicture);
    }
    mFades.start(id);
    mAhead.tileCame();
    emit repaintNeeded();
}

void TileLayer::paint(QPainter& painter, const MapViewport& viewport) {
    const quint64 drawsBefore = mDrawing.draws();
    paintPicture(painter, viewport);
    if (mDrawing.draws() != drawsBefore)
        ++mFramesDrawingTiles;
}

void TileLayer::paintPicture(QPainter& painter, const MapViewport& viewport) {
    // Arrivals go in first, so that pictureFits judges the picture as it now is.
    mDrawing.drawArrivals(mPicture);
    if (pictureFits(viewport))
        return show(painter, viewport, std::nullopt);
    if (mZoomChanging) {
        // One transformed copy instead of every tile scaled again: as a browser map does
        // during a zoom.
        auto standIn = mDrawing.isCurrent(mPicture)
                           ? TileDrawing::standInTransform(mPicture, viewport)
                           : std::nullopt;
        if (!standIn && mAhead.takeStandIn(viewport, mPicture)) {
            ++mPictureDraws;
            standIn = TileDrawing::standInTransform(mPicture, viewport);
        }
        if (standIn)
            return show(painter, viewport, standIn);
    }
    if (!mAhead.takeResting(viewport, mPicture)) {
        if (!mZoomChanging)
            mAhead.stopResting();
        mDrawing.begin(mPicture, viewport, false);
        mDrawing.drawRows(mPicture, 0, mPicture.image.height(), false);
    }
    ++mPictureDraws;
    show(painter, viewport, std::nullopt);
}

void TileLayer::show(QPainter& painter, const MapViewport& viewport,
                     std::optional<QTransform> standIn) {
    const QRectF screen(QPointF(0, 0), viewport.size());
    if (standIn) {
        // The screen mapped back through the inverse transform is the visible area in picture
        // pixels. The fades go into the picture, because it is drawn transformed.
        blendFades(standIn->inverted().mapRect(screen));
        painter.save();
        painter.setTransform(*standIn, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QPointF(0, 0), mPicture.current());
        painter.restore();
        return;
    }
    // Where the picture's middle lies now; whole pixels keep the copy a plain blit.
    const QSizeF size(mPicture.image.size());
    // Example: a 1024x592 view has a 1280x848 picture. A middle at (512.4, 295.6) gives the corner
    // (-127.6, -128.4), which rounds to (-128, -128).
    const QPointF middle = viewport.worldToScreen(mPicture.centreWorld);
    const QPointF corner = middle - QPointF(size.width(), size.height()) / 2;
    const QPointF topLeft(std::round(corner.x()), std::round(corner.y()));
    painter.drawImage(topLeft, mPicture.image);
    // Copied as it is, the picture needs no copy of its own with the fades in it.
    blendFades(screen.translated(-topLeft), &painter, topLeft.toPoint());
}

void TileLayer::blendFades(const QRectF& visible, QPainter* frame, QPoint at) {
    switch (mFades.blend(mPicture, mDrawing, visible, frame, at)) {
        case TileFades::Blended::Nothing:
            break;
        case TileFades::Blended::Fading:
            emit repaintNeeded();
            break;
        case TileFades::Blended::Over:
            // Spare memory is freed only after rest, and not while the zoom still changes.
            if (!mZoomChanging)
                mReleaseSpare.start();
            break;
    }
}

bool TileLayer::pictureFits(const MapViewport& viewport) const {
    const TilePicture& p = mPicture;
    // Size, zoom and bearing must match exactly; otherwise only a transformed copy could stand in.
    if (!mDrawing.isCurrent(p) || p.image.size() != TileDrawing::pictureSize(viewport) ||
        p.camera.zoom != viewport.camera().zoom ||
        p.camera.bearingDegrees != viewport.camera().bearingDegrees)
        return false;
    const QPointF moved = viewport.worldToScreen(p.centreWorld) - viewport.screenCentre();
    // The picture is reused while its centre lies within the margin on both axes: a move of (100,
    // -128) fits, (129, 0) does not.
    return std::abs(moved.x()) <= kPictureMarginPx && std::abs(moved.y()) <= kPictureMarginPx;
}

}  // namespace mapview
