/*
 * Turns two touch points into camera changes. begin stops any animation and records the finger
 * pair as both start and last state; update latches zooming, turning and moving once each passes
 * its threshold measured from the start, then applies only the change since the last update for
 * each latched part.
 */
#include "mapview/gestures/pinch.h"

#include <cmath>
#include <numbers>

#include "mapview/map_controller.h"

namespace mapview {

Pinch::Fingers Pinch::fingers(QPointF first, QPointF second) {
    const QPointF between = second - first;
    return {(first + second) / 2, std::hypot(between.x(), between.y()),
            std::atan2(between.y(), between.x()) * 180 / std::numbers::pi};
}

void Pinch::begin(QPointF first, QPointF second) {
    mController.stopAnimation();
    mStart = mLast = fingers(first, second);
    mZooming = mRotating = mMoving = false;
}

void Pinch::update(QPointF first, QPointF second) {
    if (!enabled)
        return;
    const Fingers now = fingers(first, second);
    // |ratio - 1| >= 0.5 means spread to 1.5 times or pinched to half the start distance; a zero
    // start distance never zooms.
    if (mStart.distance > 0 && std::abs(now.distance / mStart.distance - 1) >= kZoomThresholdScale)
        mZooming = true;
    // remainder folds the difference into -180..180, so a turn from 170 to -170 counts as 20.
    if (std::abs(std::remainder(now.angleDegrees - mStart.angleDegrees, 360.0)) >=
        kRotationThresholdDegrees)
        mRotating = true;
    const QPointF moved = now.focal - mStart.focal;
    if (std::hypot(moved.x(), moved.y()) >= kMoveThresholdPx)
        mMoving = true;

    // Only the change since the last update is applied, so a gesture that starts late does
    // not jump by what happened below its threshold.
    Camera camera = mController.camera();
    // log2 of the ratio: fingers twice as far apart as at the last update raise the zoom by 1.
    if (mZooming && mLast.distance > 0 && now.distance > 0) {
        camera = MapViewport(camera, mController.viewportSize())
                     .zoomedAboutScreen(mLast.focal,
                                        camera.zoom + std::log2(now.distance / mLast.distance));
    }
    if (mRotating) {
        const double turn = std::remainder(now.angleDegrees - mLast.angleDegrees, 360.0);
        camera = MapViewport(camera, mController.viewportSize())
                     .rotatedAboutScreen(mLast.focal, camera.bearingDegrees + turn);
    }
    if (mMoving) {
        camera =
            MapViewport(camera, mController.viewportSize()).pannedByScreen(now.focal - mLast.focal);
    }
    mLast = now;
    mController.setCamera(camera);
}

}  // namespace mapview
