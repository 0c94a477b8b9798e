/*
 * Pans the camera by each pointer step and, on release, flings it: recent samples give a velocity,
 * which is capped and turned into an animated pan that slows evenly to a stop. begin must come
 * first; it stops any animation and restarts the clock.
 */
#include "mapview/gestures/drag_pan.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

#include "mapview/map_controller.h"

namespace mapview {

void DragPan::begin(QPointF screen) {
    mController.stopAnimation();
    mClock.start();
    mLast = screen;
    mSamples = {{screen, 0}};
}

void DragPan::move(QPointF screen) {
    if (!enabled)
        return;
    mController.setCamera(mController.viewport().pannedByScreen(screen - mLast));
    mLast = screen;
    const qint64 now = mClock.elapsed();
    mSamples.push_back({screen, now});
    // At least two samples stay, so end can measure a velocity even after a pause.
    while (mSamples.size() > 2 && now - mSamples.front().timeMs > kVelocityWindowMs)
        mSamples.pop_front();
}

void DragPan::end() {
    if (!enabled || mSamples.size() < 2)
        return;
    const qint64 now = mClock.elapsed();
    const Sample& first = mSamples.front();
    if (now - mSamples.back().timeMs > kVelocityWindowMs)
        return;  // held still before letting go
    const double seconds = std::max<qint64>(1, now - first.timeMs) / 1000.0;
    const QPointF velocity = (mLast - first.screen) / seconds;
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < kMinFlingSpeedPxPerS)
        return;
    const double flingSpeed = std::min(speed, kMaxFlingSpeedPxPerS);
    const double durationS = flingSpeed / kFlingDecelerationPxPerS2;
    // A speed v stopping in t = v / deceleration travels v·t/2 along the drag's direction.
    const QPointF distance = velocity / speed * (flingSpeed * durationS / 2);
    // OutQuad is exactly an even deceleration to a stop.
    mController.animateTo(mController.viewport().pannedByScreen(distance), int(durationS * 1000),
                          QEasingCurve::OutQuad);
}

}  // namespace mapview
