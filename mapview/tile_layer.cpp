#include "mapview/tile_layer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "mapview/projection.h"
#include "mapview/tile_cover.h"

namespace mapview {

TileLayer::TileLayer(QNetworkAccessManager* network, const QString& serverUrl,
                     const QString& diskCacheDirectory, QObject* parent)
    : QObject(parent), mLoader(network, serverUrl, diskCacheDirectory) {
    mClock.start();
    connect(&mLoader, &TileLoader::tileLoaded, this, &TileLayer::tileLoaded);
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
}

void TileLayer::settleZoom() {
    mZoomSettle.stop();
    if (!mZoomChanging)
        return;
    mZoomChanging = false;
    emit repaintNeeded();
}

void TileLayer::update(const MapViewport& viewport, std::optional<Camera> resting) {
    const double zoom = viewport.camera().zoom;
    if (mLastZoom && *mLastZoom != zoom) {
        mZoomChanging = true;
        mZoomSettle.start();
    }
    mLastZoom = zoom;
    if (mZoomChanging)
        startPreparing(resting ? MapViewport(*resting, viewport.size()) : viewport,
                       resting ? 0 : kPrepareAfterMs);

    const int z = tileZoomForZoom(zoom);
    for (const TileId& tile : tileCover(viewport, z, kPanBufferTiles)) {
        const TileId id = tile.wrapped();
        if (mCache.contains(id)) {
            if (!mKept.contains(id)) {
                mFadeStartMs[id] = mClock.elapsed();
                mPicture.cacheGeneration = ~quint64(0);  // the picture lacks the fade
            }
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

void TileLayer::tileLoaded(TileId id, const QImage& image) {
    mFailed.erase(id);
    mCache.insert(id, image);
    mFadeStartMs[id] = mClock.elapsed();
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
    if (!pictureFits(viewport)) {
        if (mZoomChanging) {
            if (const auto standIn = pictureStandIn(viewport)) {
                // One transformed copy instead of every tile scaled again: as a browser map
                // does during a zoom.
                painter.save();
                painter.setTransform(*standIn, true);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QPointF(0, 0), mPicture.image);
                painter.restore();
                return;
            }
        }
        if (!takePrepared(viewport)) {
            mPrepared.active = false;
            mPrepareTimer.stop();
            beginPicture(mPicture, viewport);
            const bool fading = drawRows(mPicture, 0, mPicture.image.height());
            ++mPictureDraws;
            // A picture with tiles half faded in is drawn again next time.
            if (fading)
                mPicture.cacheGeneration = ~quint64(0);
        }
        if (mPicture.cacheGeneration == ~quint64(0))
            emit repaintNeeded();
    }
    // Where the picture's middle lies now; whole pixels keep the copy a plain blit.
    const QPointF middle = viewport.worldToScreen(mPicture.centreWorld);
    const QPointF topLeft = middle - QPointF(mPicture.image.width(), mPicture.image.height()) / 2;
    painter.drawImage(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), mPicture.image);
}

QSize TileLayer::pictureSize(const MapViewport& viewport) {
    return (viewport.size() + QSizeF(2, 2) * kPictureMarginPx).toSize();
}

void TileLayer::beginPicture(Picture& picture, const MapViewport& viewport) const {
    if (picture.image.size() != pictureSize(viewport))
        picture.image = QImage(pictureSize(viewport), QImage::Format_RGB32);
    picture.camera = viewport.camera();
    picture.centreWorld = viewport.centreWorld();
    picture.cacheGeneration = mCache.generation();
    picture.failedCount = mFailed.size();
}

bool TileLayer::drawRows(Picture& picture, int top, int bottom) {
    const QRect rows(0, top, picture.image.width(), bottom - top);
    QPainter painter(&picture.image);
    // Opaque, so that putting it on screen is a copy rather than a blend.
    painter.fillRect(rows, QColor::fromRgba(kBackground));
    const bool whole = rows == picture.image.rect();
    if (!whole)
        painter.setClipRect(rows);
    return paintTiles(painter, MapViewport(picture.camera, QSizeF(picture.image.size())), rows);
}

void TileLayer::startPreparing(const MapViewport& viewport, int afterMs) {
    if (mPrepared.active && mPrepared.picture.camera == viewport.camera() &&
        mPrepared.picture.image.size() == pictureSize(viewport))
        return;
    beginPicture(mPrepared.picture, viewport);
    mPrepared.rowsDone = 0;
    mPrepared.active = true;
    mPrepareTimer.start(afterMs);
}

bool TileLayer::preparedIsCurrent() const {
    const Picture& p = mPrepared.picture;
    return mPrepared.active && p.cacheGeneration == mCache.generation() &&
           p.failedCount == mFailed.size();
}

void TileLayer::prepareBand() {
    if (!mPrepared.active)
        return;
    if (!preparedIsCurrent()) {
        // A tile came or failed: drawn from the top again.
        mPrepared.picture.cacheGeneration = mCache.generation();
        mPrepared.picture.failedCount = mFailed.size();
        mPrepared.rowsDone = 0;
    }
    const int height = mPrepared.picture.image.height();
    const int bottom = std::min(height, mPrepared.rowsDone + kPrepareBandRows);
    if (drawRows(mPrepared.picture, mPrepared.rowsDone, bottom)) {
        // Tiles still fading in would stay half faded in the picture: drawn again once they
        // are done.
        mPrepared.rowsDone = 0;
        mPrepareTimer.start(int(std::clamp<qint64>(mFadeInMs, 0, kFadeInMs)));
        return;
    }
    mPrepared.rowsDone = bottom;
    if (bottom < height)
        mPrepareTimer.start(0);
}

bool TileLayer::takePrepared(const MapViewport& viewport) {
    Picture& p = mPrepared.picture;
    if (!preparedIsCurrent() || p.camera != viewport.camera() ||
        p.image.size() != pictureSize(viewport))
        return false;
    mPrepareTimer.stop();
    mPrepared.active = false;
    // Fading in the rows left now is as a whole picture drawn now would show it.
    const bool fading =
        mPrepared.rowsDone < p.image.height() && drawRows(p, mPrepared.rowsDone, p.image.height());
    std::swap(mPicture, p);
    ++mPictureDraws;
    if (fading)
        mPicture.cacheGeneration = ~quint64(0);
    return true;
}

bool TileLayer::isPictureReady() const {
    return preparedIsCurrent() && mPrepared.rowsDone == mPrepared.picture.image.height();
}

bool TileLayer::pictureIsCurrent(const MapViewport& viewport) const {
    const Picture& p = mPicture;
    return !p.image.isNull() && p.cacheGeneration == mCache.generation() &&
           p.failedCount == mFailed.size() && p.image.size() == pictureSize(viewport);
}

bool TileLayer::pictureFits(const MapViewport& viewport) const {
    const Picture& p = mPicture;
    if (!pictureIsCurrent(viewport) || p.camera.zoom != viewport.camera().zoom ||
        p.camera.bearingDegrees != viewport.camera().bearingDegrees)
        return false;
    const QPointF moved = viewport.worldToScreen(p.centreWorld) - viewport.screenCentre();
    return std::abs(moved.x()) <= kPictureMarginPx && std::abs(moved.y()) <= kPictureMarginPx;
}

std::optional<QTransform> TileLayer::pictureStandIn(const MapViewport& viewport) const {
    if (!pictureIsCurrent(viewport) ||
        tileZoomForZoom(mPicture.camera.zoom) != tileZoomForZoom(viewport.camera().zoom))
        return std::nullopt;
    const MapViewport drawn(mPicture.camera, QSizeF(mPicture.image.size()));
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

bool TileLayer::paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area) {
    const int z = tileZoomForZoom(viewport.camera().zoom);
    const QTransform tileToScreen = viewport.tileToScreenTransform(z);
    painter.save();
    painter.setTransform(tileToScreen, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    bool fading = false;
    for (const TileId& tile : tileCover(viewport, z, 0)) {
        if (!tileToScreen.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(area))
            continue;
        const TileId id = tile.wrapped();
        const QImage* image = mCache.find(id);
        const double alpha = image ? opacity(id) : 0;
        if (alpha < 1)
            paintStandIns(painter, tile);
        if (image) {
            fading = fading || alpha < 1;
            painter.setOpacity(alpha);
            painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image);
            painter.setOpacity(1);
        }
    }
    painter.restore();
    // Tiles that arrived outside the view are done fading by the time they come into it.
    const qint64 now = mClock.elapsed();
    std::erase_if(mFadeStartMs,
                  [this, now](const auto& entry) { return now - entry.second >= mFadeInMs; });
    return fading;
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
