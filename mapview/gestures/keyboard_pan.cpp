/*
 * Turns one Qt key code into one camera step for the controller: arrow keys pan the current
 * viewport by kPanStepPx screen pixels at once, and plus, equal and minus animate the zoom by
 * kZoomStep while keeping the centre and bearing.
 */
#include "mapview/gestures/keyboard_pan.h"

#include <QEasingCurve>

#include "mapview/map_controller.h"

namespace mapview {

bool KeyboardPan::key(int qtKey) {
    if (!enabled)
        return false;
    const MapViewport viewport = mController.viewport();
    const Camera& camera = viewport.camera();
    switch (qtKey) {
        // The map moves opposite to the key, as the view moves with it.
        case Qt::Key_Left:
            mController.setCamera(viewport.pannedByScreen({kPanStepPx, 0}));
            return true;
        case Qt::Key_Right:
            mController.setCamera(viewport.pannedByScreen({-kPanStepPx, 0}));
            return true;
        case Qt::Key_Up:
            mController.setCamera(viewport.pannedByScreen({0, kPanStepPx}));
            return true;
        case Qt::Key_Down:
            mController.setCamera(viewport.pannedByScreen({0, -kPanStepPx}));
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Built from the current camera even mid-animation: a second plus pressed when an
            // animation from 3 has reached 3.4 aims at 4.4, not 5.
            mController.animateTo({camera.centre, camera.zoom + kZoomStep, camera.bearingDegrees},
                                  kZoomAnimationMs, QEasingCurve::InOutQuad);
            return true;
        case Qt::Key_Minus:
            mController.animateTo({camera.centre, camera.zoom - kZoomStep, camera.bearingDegrees},
                                  kZoomAnimationMs, QEasingCurve::InOutQuad);
            return true;
        default:
            // False lets MapView hand the key on to QWidget's default handling.
            return false;
    }
}

}  // namespace mapview
