/*
 * Rotates the map by the angle the pointer sweeps around the viewport centre since begin, added to
 * the bearing held at that press.
 */
#include "mapview/gestures/rotate_drag.h"

#include <cmath>
#include <numbers>

#include "mapview/map_controller.h"

namespace mapview {

namespace {

double degreesAroundCentre(const MapController& controller, QPointF screen) {
    const QPointF fromCentre = screen - controller.viewport().screenCentre();
    return std::atan2(fromCentre.y(), fromCentre.x()) * 180 / std::numbers::pi;
}

}  // namespace

void RotateDrag::begin(QPointF screen) {
    mController.stopAnimation();
    mStartPointerDegrees = degreesAroundCentre(mController, screen);
    mStartBearing = mController.camera().bearingDegrees;
}

void RotateDrag::move(QPointF screen) {
    if (!enabled)
        return;
    const double swept = degreesAroundCentre(mController, screen) - mStartPointerDegrees;
    // Bearing 10 and a sweep from 0 to 90 degrees give 100; bearing 170 plus a sweep of 30 gives
    // 200, folded to -160.
    mController.rotateTo(std::remainder(mStartBearing + swept, 360.0));
}

}  // namespace mapview
