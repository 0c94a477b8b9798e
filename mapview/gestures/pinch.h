#pragma once

// Two fingers move, zoom and turn the map. Each of the three starts only once the fingers
// have gone past its threshold, so a pinch to zoom does not also turn the map.

#include <QPointF>

namespace mapview {

class MapController;

class Pinch final {
public:
    static constexpr double kRotationThresholdDegrees = 20;
    static constexpr double kZoomThresholdScale = 0.5;  // change of the finger distance ratio
    static constexpr double kMoveThresholdPx = 40;

    explicit Pinch(MapController& controller) : mController(controller) {}

    bool enabled = true;

    void begin(QPointF first, QPointF second);
    void update(QPointF first, QPointF second);

private:
    struct Fingers {
        QPointF focal;
        double distance = 0;
        double angleDegrees = 0;
    };
    static Fingers fingers(QPointF first, QPointF second);

    MapController& mController;
    Fingers mStart;
    Fingers mLast;
    bool mZooming = false;
    bool mRotating = false;
    bool mMoving = false;
};

}  // namespace mapview
