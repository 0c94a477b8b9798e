/*
 * Turns one wheel event into a zoom about the pointer, preferring touchpad pixels over wheel
 * angles.
 */
#include "mapview/gestures/wheel_zoom.h"

#include <algorithm>

#include "mapview/map_controller.h"

namespace mapview {

double WheelZoom::zoomAfterScroll(double zoom, double scrolledDownPx) {
    // Zoom 3 scrolled 120 px down gives 2.4; zoom 0.2 with the same scroll clamps to 0.
    return std::max(kMinZoom, zoom - kZoomPerScrollPx * scrolledDownPx);
}

void WheelZoom::wheel(QPointF screen, QPoint pixelDelta, QPoint angleDelta) {
    if (!enabled)
        return;
    // Touchpads give pixels; wheels give only angles.
    const double scrolledDownPx =
        pixelDelta.y() != 0 ? -pixelDelta.y() : -angleDelta.y() * kScrollPxPerAngleUnit;
    // Zero vertical scroll, as from sideways scrolling, leaves the camera alone.
    if (scrolledDownPx == 0)
        return;
    const MapViewport viewport = mController.viewport();
    mController.setCamera(viewport.zoomedAboutScreen(
        screen, zoomAfterScroll(viewport.camera().zoom, scrolledDownPx)));
}

}  // namespace mapview
