/*
 * Draws up to two pictures ahead of the frames that show them: `mResting` for where the zoom
 * stops, and `mNextLevel` for the next tile level on an animation's way. Both are drawn through
 * TileDrawing in bands of rows, one band each time the shared single-shot timer fires. start
 * begins a picture and schedules it. drawBand draws one band of the first picture still
 * unfinished, going back to the top whenever TileDrawing reports the picture is no longer current.
 * take draws any rows still missing and swaps the finished picture into the caller's.
 */
#include "mapview/tile_pictures_ahead.h"

#include <algorithm>
#include <cmath>

#include "mapview/tile_cover.h"

namespace mapview {

TilePicturesAhead::TilePicturesAhead(TileDrawing& drawing) : mDrawing(drawing) {
    // One band per pass of the event loop: input and frames come in between.
    mTimer.setSingleShot(true);
    // A zero interval fires the timer on the event loop's next pass.
    mTimer.setInterval(0);
    QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this] { drawBand(); });
}

std::optional<Camera> TilePicturesAhead::nextLevelCamera(const Camera& now,
                                                         const CameraMove& move) {
    const int current = tileZoomForZoom(now.zoom);
    const int target = tileZoomForZoom(move.to.zoom);
    const double span = move.to.zoom - move.from.zoom;
    // With no level between the current one and the target, or a move that does not change the
    // zoom, there is nothing to prepare.
    if (current == target || span == 0)
        return std::nullopt;
    const int next = current + (target > current ? 1 : -1);
    // Zooming in, the level shows most where the camera comes to it; zooming out, where it
    // leaves it, unless the target is there.
    if (target < current && next == target)
        return std::nullopt;
    const double edge = next - 0.5;
    // The camera sits at the edge `next - 0.5`; when zooming out, it is nudged to the smallest
    // double above that edge. The check below drops the camera if that zoom still maps to another
    // level. For example, going from 3.2 to 6 gives level 4 at zoom 3.5, which is 0.3 / 2.8 of the
    // way through the move.
    const double zoom = target > current ? edge : std::nextafter(edge, edge + 1);
    Camera camera = move.at((zoom - move.from.zoom) / span);
    // The zoom is set exactly, because interpolating it may not land on the edge itself.
    camera.zoom = zoom;
    if (tileZoomForZoom(zoom) != next)
        return std::nullopt;
    return camera;
}

void TilePicturesAhead::prepare(const MapViewport& viewport,
                                const std::optional<CameraMove>& move) {
    if (!move) {
        start(mResting, viewport, kPrepareAfterMs, false);
        return;
    }
    start(mResting, MapViewport(move->to, viewport.size()), 0, false);
    // The picture of the level the camera has just come to is kept for the frame.
    const int z = tileZoomForZoom(viewport.camera().zoom);
    // A next-level picture already made for the level the camera has reached is left alone and not
    // restarted.
    const bool nextIsDue = mNextLevel.active && mNextLevel.picture.tileZoom() == z;
    const auto next = nextLevelCamera(viewport.camera(), *move);
    if (next && !nextIsDue)
        start(mNextLevel, MapViewport(*next, viewport.size()), 0, true);
}

void TilePicturesAhead::start(Prepared& prepared, const MapViewport& viewport, int afterMs,
                              bool withStandIns) {
    // A picture already begun for this camera and size is kept, so repeated calls during a zoom do
    // not throw away bands that are already drawn.
    if (prepared.active && prepared.picture.camera == viewport.camera() &&
        prepared.picture.image.size() == TileDrawing::pictureSize(viewport))
        return;
    mDrawing.begin(prepared.picture, viewport, withStandIns);
    prepared.rowsDone = 0;
    prepared.active = true;
    prepared.withStandIns = withStandIns;
    // The next band comes soonest of the two.
    if (!mTimer.isActive() || mTimer.remainingTime() > afterMs)
        mTimer.start(afterMs);
}

void TilePicturesAhead::tileCame() {
    // The timer is woken only when a picture is active and no band is pending. drawBand then sees
    // through isCurrent that the picture is stale.
    if ((mResting.active || mNextLevel.active) && !mTimer.isActive())
        mTimer.start(0);
}

void TilePicturesAhead::stopResting() {
    mResting.active = false;
    // The timer is shared, so stopping it also pauses `mNextLevel` until the next start or
    // tileCame.
    mTimer.stop();
}

void TilePicturesAhead::releaseSpare() {
    // The next level's picture is always dropped, while the resting one is kept as long as it is
    // still wanted.
    mNextLevel = {};
    if (!mResting.active)
        mResting = {};
}

bool TilePicturesAhead::isCurrent(const Prepared& prepared) const {
    return prepared.active && mDrawing.isCurrent(prepared.picture);
}

void TilePicturesAhead::drawBand() {
    // The level an animation comes to next first: it is needed first.
    for (Prepared* prepared : {&mNextLevel, &mResting}) {
        TilePicture& picture = prepared->picture;
        // Inactive pictures are skipped, as are pictures that are current and fully drawn.
        if (!prepared->active ||
            (isCurrent(*prepared) && prepared->rowsDone == picture.image.height()))
            continue;
        if (!isCurrent(*prepared)) {
            // A tile came or failed: drawn from the top again.
            mDrawing.markCurrent(picture);
            prepared->rowsDone = 0;
        }
        // For example, with 300 rows and 256 already done, this band draws rows 256 to 299.
        const int bottom = std::min(picture.image.height(), prepared->rowsDone + kPrepareBandRows);
        mDrawing.drawRows(picture, prepared->rowsDone, bottom, prepared->withStandIns);
        prepared->rowsDone = bottom;
        // Another band is scheduled. When every picture is done, the loop falls through without
        // restarting the timer, so drawing stops until start or tileCame.
        mTimer.start(0);
        return;
    }
}

void TilePicturesAhead::take(Prepared& prepared, TilePicture& picture) {
    TilePicture& p = prepared.picture;
    if (prepared.rowsDone < p.image.height())
        mDrawing.drawRows(p, prepared.rowsDone, p.image.height(), prepared.withStandIns);
    prepared.active = false;
    // The caller's old picture goes into the slot in exchange.
    std::swap(picture, p);
}

bool TilePicturesAhead::takeResting(const MapViewport& viewport, TilePicture& picture) {
    const TilePicture& p = mResting.picture;
    // The resting picture is given only when it is current and was drawn for exactly this camera
    // and size.
    if (!isCurrent(mResting) || p.camera != viewport.camera() ||
        p.image.size() != TileDrawing::pictureSize(viewport))
        return false;
    take(mResting, picture);
    return true;
}

bool TilePicturesAhead::takeStandIn(const MapViewport& viewport, TilePicture& picture) {
    for (Prepared* prepared : {&mNextLevel, &mResting}) {
        // The next level is tried first. Any current picture that TileDrawing can transform onto
        // this viewport will do.
        if (isCurrent(*prepared) && TileDrawing::standInTransform(prepared->picture, viewport)) {
            take(*prepared, picture);
            return true;
        }
    }
    return false;
}

bool TilePicturesAhead::isReady() const {
    const auto done = [](const Prepared& p) { return p.rowsDone == p.picture.image.height(); };
    // When no next level is wanted, only the resting picture counts.
    return isCurrent(mResting) && done(mResting) && (!mNextLevel.active || done(mNextLevel));
}

}  // namespace mapview
