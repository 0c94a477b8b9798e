#pragma once

// The scroll wheel zooms about the cursor: each logical pixel scrolled down zooms out by
// kZoomPerScrollPx, and the wheel never takes the zoom below 0.

#include <QPoint>
#include <QPointF>

namespace mapview {

class MapController;

class WheelZoom final {
public:
    static constexpr double kZoomPerScrollPx = 0.005;
    // A wheel notch reports an angle of 120 (eighths of a degree) and counts as 120 pixels.
    static constexpr double kScrollPxPerAngleUnit = 1.0;
    static constexpr double kMinZoom = 0;

    explicit WheelZoom(MapController& controller) : mController(controller) {}

    bool enabled = true;

    // Deltas as QWheelEvent gives them: positive y is away from the user.
    void wheel(QPointF screen, QPoint pixelDelta, QPoint angleDelta);

    [[nodiscard]] static double zoomAfterScroll(double zoom, double scrolledDownPx);

private:
    MapController& mController;
};

}  // namespace mapview
