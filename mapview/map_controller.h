#pragma once

// Owns the camera of one map view: moves, rotates, fits and animates it, and reports every
// change. It puts no limits on the camera.

#include <QEasingCurve>
#include <QObject>
#include <QSizeF>
#include <QVariantAnimation>
#include <optional>

#include "mapview/camera.h"
#include "mapview/camera_fit.h"
#include "mapview/lat_lng.h"

namespace mapview {

class MapController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapController)

public:
    explicit MapController(Camera initial, QObject* parent = nullptr);

    [[nodiscard]] const Camera& camera() const { return mCamera; }
    [[nodiscard]] MapViewport viewport() const { return {mCamera, mViewportSize}; }
    [[nodiscard]] QSizeF viewportSize() const { return mViewportSize; }
    void setViewportSize(QSizeF sizePx);

    // A camera that is not finite is ignored. Each of these ends a running animation.
    void setCamera(const Camera& camera);
    void moveTo(LatLng centre, double zoom);
    void rotateTo(double bearingDegrees);
    // The box fitted into the viewport with the options' inset, over durationMs (0: at once).
    void fitBounds(const LatLngBounds& bounds, FitOptions options, int durationMs = 0,
                   const QEasingCurve& curve = QEasingCurve::OutCubic);

    void animateTo(const Camera& target, int durationMs, const QEasingCurve& curve);
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;
    // The running animation's move, from where it started to its target.
    [[nodiscard]] std::optional<CameraMove> animation() const;

signals:
    void cameraChanged(const mapview::Camera& camera);
    // An animation stopped running: it reached its end or something else moved the camera.
    void animationEnded();
    void viewportSizeChanged(QSizeF sizePx);

private:
    void apply(const Camera& camera);
    void animationStep(double progress);

    Camera mCamera;
    QSizeF mViewportSize;
    QVariantAnimation mAnimation;
    CameraMove mAnimationMove;
};

}  // namespace mapview
