/*
 * Keeps the camera and viewport size of one view and moves the camera either at once through
 * apply, or over time with a QVariantAnimation whose 0 to 1 value is mapped through
 * mAnimationMove. apply drops non-finite and unchanged cameras, so cameraChanged fires only for
 * real changes; every direct move stops the animation first.
 */
#include "mapview/map_controller.h"

#include <cmath>

namespace mapview {

MapController::MapController(Camera initial, QObject* parent)
    : QObject(parent), mCamera(initial.isFinite() ? initial : Camera{}) {
    mAnimation.setStartValue(0.0);
    mAnimation.setEndValue(1.0);
    connect(&mAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { animationStep(value.toDouble()); });
    connect(&mAnimation, &QAbstractAnimation::stateChanged, this,
            [this](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                // Acts only when the animation leaves Running, by finishing or by being stopped.
                if (before != QAbstractAnimation::Running || now == QAbstractAnimation::Running)
                    return;
                // Run to its end, the camera stands exactly at the target, so that what was
                // made for the target ahead fits it.
                if (mAnimation.currentTime() == mAnimation.duration())
                    apply(mAnimationMove.to);
                // Also sent when setCamera stops the animation, before that camera is applied.
                emit animationEnded();
            });
}

void MapController::setViewportSize(QSizeF sizePx) {
    if (sizePx == mViewportSize)
        return;
    mViewportSize = sizePx;
    emit viewportSizeChanged(sizePx);
}

void MapController::setCamera(const Camera& camera) {
    stopAnimation();
    apply(camera);
}

void MapController::moveTo(LatLng centre, double zoom) {
    setCamera({centre, zoom, mCamera.bearingDegrees});
}

void MapController::rotateTo(double bearingDegrees) {
    setCamera({mCamera.centre, mCamera.zoom, bearingDegrees});
}

void MapController::fitBounds(const LatLngBounds& bounds, FitOptions options, int durationMs,
                              const QEasingCurve& curve) {
    // The bearing stays as it is; a box with no fitting camera leaves everything unchanged.
    options.bearingDegrees = mCamera.bearingDegrees;
    const auto target = cameraFittingBounds(bounds, mViewportSize, options);
    if (!target)
        return;
    if (durationMs > 0)
        animateTo(*target, durationMs, curve);
    else
        setCamera(*target);
}

void MapController::animateTo(const Camera& target, int durationMs, const QEasingCurve& curve) {
    if (!target.isFinite())
        return;
    stopAnimation();
    mAnimationMove = {mCamera, target};
    // Turn the short way round.
    const double turn = std::remainder(target.bearingDegrees - mCamera.bearingDegrees, 360.0);
    // From 350 to 10: remainder(-340, 360) is 20, so the move ends at 370 rather than turning back
    // 340 degrees.
    mAnimationMove.to.bearingDegrees = mCamera.bearingDegrees + turn;
    // A zero or negative duration still runs an animation of 1 ms, so the target is still reached
    // through the end handler.
    mAnimation.setDuration(std::max(1, durationMs));
    mAnimation.setEasingCurve(curve);
    mAnimation.start();
}

void MapController::stopAnimation() {
    mAnimation.stop();
}

bool MapController::isAnimating() const {
    return mAnimation.state() == QAbstractAnimation::Running;
}

std::optional<CameraMove> MapController::animation() const {
    if (!isAnimating())
        return std::nullopt;
    return mAnimationMove;
}

void MapController::apply(const Camera& camera) {
    if (!camera.isFinite() || camera == mCamera)
        return;
    mCamera = camera;
    emit cameraChanged(mCamera);
}

void MapController::animationStep(double progress) {
    if (!isAnimating())
        return;
    apply(mAnimationMove.at(progress));
}

}  // namespace mapview
