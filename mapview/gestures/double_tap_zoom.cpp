/*
 * Turns a double tap into an animated one-level zoom about that point, and a held second press
 * into continuous zoom: beginDrag records the anchor and the starting zoom, and each drag derives
 * the zoom from the vertical distance moved.
 */
#include "mapview/gestures/double_tap_zoom.h"

#include <QEasingCurve>

#include "mapview/map_controller.h"

namespace mapview {

void DoubleTapZoom::zoomIn(QPointF screen) {
    if (!enabled)
        return;
    const MapViewport viewport = mController.viewport();
    mController.animateTo(viewport.zoomedAboutScreen(screen, viewport.camera().zoom + kZoomStep),
                          kAnimationMs, QEasingCurve::InOutQuad);
}

void DoubleTapZoom::beginDrag(QPointF screen) {
    mController.stopAnimation();
    mAnchor = screen;
    mStartZoom = mController.camera().zoom;
}

void DoubleTapZoom::drag(QPointF screen) {
    if (!enabled)
        return;
    // 50 px below the anchor adds half a level.
    const double zoom = mStartZoom + (screen.y() - mAnchor.y()) / kDragPxPerZoomLevel;
    mController.setCamera(mController.viewport().zoomedAboutScreen(mAnchor, zoom));
}

}  // namespace mapview
