#pragma once

// Decides which gesture a press starts and feeds it the pointer's moves: drag, rotate drag,
// double tap (zoom or drag zoom), pinch. A press and release that stay within the platform's
// drag distance are a tap, reported once the double-click interval has passed without a
// second press, so that a double click zooms and taps nothing.

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>

#include "mapview/gestures/double_tap_zoom.h"
#include "mapview/gestures/drag_pan.h"
#include "mapview/gestures/pinch.h"
#include "mapview/gestures/rotate_drag.h"
#include "mapview/lat_lng.h"

namespace mapview {

class MapController;

class PointerGestures final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PointerGestures)

public:
    enum class Press { Primary, Rotate };

    explicit PointerGestures(MapController& controller, QObject* parent = nullptr);

    DragPan dragPan;
    RotateDrag rotateDrag;
    DoubleTapZoom doubleTapZoom;
    Pinch pinch;

    // Offered every tap first (in screen pixels); true means it was taken and the map does
    // not report it.
    std::function<bool(QPointF)> takeTap;
    // Told of every primary press first, before a gesture may stop the camera's animation.
    std::function<void(QPointF)> pressed;

    void press(QPointF screen, Press kind);
    void move(QPointF screen);
    void release(QPointF screen);
    void pinchBegin(QPointF first, QPointF second);
    void pinchUpdate(QPointF first, QPointF second);
    void pinchEnd();

    // A tap waits out the double-click interval before it is reported (or dropped).
    [[nodiscard]] bool isTapPending() const { return mTapDelay.isActive(); }

signals:
    // The position is taken when the finger lifts, before the map can move on.
    void tapped(mapview::LatLng position);

private:
    enum class Mode { Idle, Pressed, Panning, Rotating, SecondPress, DragZooming, Pinching };

    [[nodiscard]] bool beyondDragDistance(QPointF screen) const;

    MapController& mController;
    Mode mMode = Mode::Idle;
    QPointF mPressAt;
    QTimer mTapDelay;
    QPointF mPendingTap;
    LatLng mPendingTapPosition;
};

}  // namespace mapview
