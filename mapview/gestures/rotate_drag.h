#pragma once

// Desktop rotation without a second finger: Ctrl + drag or right-button drag turns the map
// about the centre of the view by the angle the pointer sweeps around it.

#include <QPointF>

namespace mapview {

class MapController;

class RotateDrag final {
public:
    explicit RotateDrag(MapController& controller) : mController(controller) {}

    bool enabled = true;

    void begin(QPointF screen);
    void move(QPointF screen);

private:
    MapController& mController;
    double mStartPointerDegrees = 0;
    double mStartBearing = 0;
};

}  // namespace mapview
