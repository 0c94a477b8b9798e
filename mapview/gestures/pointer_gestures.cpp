/*
 * Turns presses, moves and releases into one gesture at a time through mMode. A primary press
 * starts a drag pan, or a drag zoom when it lands near a tap still pending; only moving past the
 * drag distance turns Pressed or SecondPress into a pan or a drag zoom. A release still in Pressed
 * becomes a pending tap that mTapDelay reports unless a second press comes first.
 */
#include "mapview/gestures/pointer_gestures.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <cmath>

#include "mapview/map_controller.h"

namespace mapview {

PointerGestures::PointerGestures(MapController& controller, QObject* parent)
    : QObject(parent),
      dragPan(controller),
      rotateDrag(controller),
      doubleTapZoom(controller),
      pinch(controller),
      mController(controller) {
    mTapDelay.setSingleShot(true);
    connect(&mTapDelay, &QTimer::timeout, this, [this] { emit tapped(mPendingTapPosition); });
}

bool PointerGestures::beyondDragDistance(QPointF screen) const {
    const QPointF moved = screen - mPressAt;
    return std::hypot(moved.x(), moved.y()) >= QGuiApplication::styleHints()->startDragDistance();
}

void PointerGestures::press(QPointF screen, Press kind) {
    // While pinching, pointer presses are ignored until pinchEnd.
    if (mMode == Mode::Pinching)
        return;
    if (kind == Press::Rotate) {
        mTapDelay.stop();
        mMode = Mode::Rotating;
        rotateDrag.begin(screen);
        return;
    }
    if (pressed)
        pressed(screen);
    const QPointF fromTap = screen - mPendingTap;
    const bool secondPress =
        mTapDelay.isActive() && std::hypot(fromTap.x(), fromTap.y()) <=
                                    QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // Stopping here drops a pending tap either way, so the first tap of a double tap is never
    // reported.
    mTapDelay.stop();
    mPressAt = screen;
    if (secondPress) {
        mMode = Mode::SecondPress;
        doubleTapZoom.beginDrag(screen);
    } else {
        mMode = Mode::Pressed;
        dragPan.begin(screen);
    }
}

void PointerGestures::move(QPointF screen) {
    switch (mMode) {
        case Mode::Pressed:
            // Until then small jitter keeps the press a tap; dragPan already began at the press.
            if (beyondDragDistance(screen)) {
                mMode = Mode::Panning;
                dragPan.move(screen);
            }
            break;
        case Mode::Panning:
            dragPan.move(screen);
            break;
        case Mode::Rotating:
            rotateDrag.move(screen);
            break;
        case Mode::SecondPress:
            if (beyondDragDistance(screen)) {
                mMode = Mode::DragZooming;
                doubleTapZoom.drag(screen);
            }
            break;
        case Mode::DragZooming:
            doubleTapZoom.drag(screen);
            break;
        case Mode::Idle:
        case Mode::Pinching:
            break;
    }
}

void PointerGestures::release(QPointF screen) {
    const Mode mode = mMode;
    if (mode == Mode::Pinching)
        return;
    mMode = Mode::Idle;
    switch (mode) {
        case Mode::Pressed:
            // A tap that a layer takes arms no timer, so the next press cannot count as its
            // second.
            if (takeTap && takeTap(screen))
                return;
            mPendingTap = screen;
            mPendingTapPosition = mController.viewport().screenToLatLng(screen);
            mTapDelay.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            break;
        case Mode::Panning:
            dragPan.end();
            break;
        case Mode::SecondPress:
            // A second press released without dragging zooms in at that point; Rotating and
            // DragZooming end with nothing more to do here.
            doubleTapZoom.zoomIn(screen);
            break;
        default:
            break;
    }
}

void PointerGestures::pinchBegin(QPointF first, QPointF second) {
    // A second finger ends whatever the first one started; it is no tap.
    mTapDelay.stop();
    mMode = Mode::Pinching;
    pinch.begin(first, second);
}

void PointerGestures::pinchUpdate(QPointF first, QPointF second) {
    if (mMode == Mode::Pinching)
        pinch.update(first, second);
}

void PointerGestures::pinchEnd() {
    // Mode only: a finger still down gets no new press, and move ignores it while Idle.
    mMode = Mode::Idle;
}

}  // namespace mapview
