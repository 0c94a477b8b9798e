// The pictures the tile layer draws ahead of the frames that show them, band by band while the
// event loop is idle: for where the zoom comes to rest, and for the tile levels on an
// animation's way.

#include <algorithm>
#include <cmath>

#include "mapview/tile_cover.h"
#include "mapview/tile_layer.h"

namespace mapview {

std::optional<Camera> TileLayer::nextLevelCamera(const Camera& now, const CameraMove& move) {
    const int current = tileZoomForZoom(now.zoom);
    const int target = tileZoomForZoom(move.to.zoom);
    const double span = move.to.zoom - move.from.zoom;
    if (current == target || span == 0)
        return std::nullopt;
    const int next = current + (target > current ? 1 : -1);
    // Zooming in, the level shows most where the camera comes to it; zooming out, where it
    // leaves it, unless the target is there.
    if (target < current && next == target)
        return std::nullopt;
    const double edge = next - 0.5;
    const double zoom = target > current ? edge : std::nextafter(edge, edge + 1);
    Camera camera = move.at((zoom - move.from.zoom) / span);
    camera.zoom = zoom;
    if (tileZoomForZoom(zoom) != next)
        return std::nullopt;
    return camera;
}

void TileLayer::startPreparing(Prepared& prepared, const MapViewport& viewport, int afterMs,
                               bool withStandIns) {
    if (prepared.active && prepared.picture.camera == viewport.camera() &&
        prepared.picture.image.size() == pictureSize(viewport))
        return;
    beginPicture(prepared.picture, viewport, withStandIns);
    prepared.rowsDone = 0;
    prepared.active = true;
    prepared.withStandIns = withStandIns;
    // The next band comes soonest of the two.
    if (!mPrepareTimer.isActive() || mPrepareTimer.remainingTime() > afterMs)
        mPrepareTimer.start(afterMs);
}

bool TileLayer::isCurrent(const Prepared& prepared) const {
    return prepared.active && isCurrent(prepared.picture);
}

void TileLayer::prepareBand() {
    // The level an animation comes to next first: it is needed first.
    for (Prepared* prepared : {&mAhead, &mResting}) {
        TilePicture& picture = prepared->picture;
        if (!prepared->active ||
            (isCurrent(*prepared) && prepared->rowsDone == picture.image.height()))
            continue;
        if (!isCurrent(*prepared)) {
            // A tile came or failed: drawn from the top again.
            picture.cacheGeneration = mCache.generation();
            picture.failedCount = mFailed.size();
            prepared->rowsDone = 0;
        }
        const int bottom = std::min(picture.image.height(), prepared->rowsDone + kPrepareBandRows);
        drawRows(picture, prepared->rowsDone, bottom, prepared->withStandIns);
        prepared->rowsDone = bottom;
        mPrepareTimer.start(0);
        return;
    }
}

void TileLayer::take(Prepared& prepared) {
    TilePicture& p = prepared.picture;
    if (prepared.rowsDone < p.image.height())
        drawRows(p, prepared.rowsDone, p.image.height(), prepared.withStandIns);
    prepared.active = false;
    std::swap(mPicture, p);
    ++mPictureDraws;
}

bool TileLayer::takePrepared(const MapViewport& viewport) {
    const TilePicture& p = mResting.picture;
    if (!isCurrent(mResting) || p.camera != viewport.camera() ||
        p.image.size() != pictureSize(viewport))
        return false;
    take(mResting);
    return true;
}

bool TileLayer::takeStandIn(const MapViewport& viewport) {
    for (Prepared* prepared : {&mAhead, &mResting}) {
        if (isCurrent(*prepared) && standInTransform(prepared->picture, viewport)) {
            take(*prepared);
            return true;
        }
    }
    return false;
}

bool TileLayer::isPictureReady() const {
    const auto done = [](const Prepared& p) { return p.rowsDone == p.picture.image.height(); };
    return isCurrent(mResting) && done(mResting) && (!mAhead.active || done(mAhead));
}

}  // namespace mapview
