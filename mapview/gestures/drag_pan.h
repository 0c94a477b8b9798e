#pragma once

// One-finger or left-button drag moves the map with the pointer; letting go while moving
// flings it on, slowing down evenly.

#include <QElapsedTimer>
#include <QPointF>
#include <deque>

namespace mapview {

class MapController;

class DragPan final {
public:
    static constexpr double kFlingDecelerationPxPerS2 = 3000;
    static constexpr double kMaxFlingSpeedPxPerS = 4000;
    static constexpr double kMinFlingSpeedPxPerS = 200;  // slower than this just stops
    static constexpr qint64 kVelocityWindowMs = 80;      // the last part of the drag that counts

    explicit DragPan(MapController& controller) : mController(controller) {}

    bool enabled = true;

    void begin(QPointF screen);
    void move(QPointF screen);
    void end();

private:
    struct Sample {
        QPointF screen;
        qint64 timeMs;
    };

    MapController& mController;
    QElapsedTimer mClock;
    QPointF mLast;
    std::deque<Sample> mSamples;
};

}  // namespace mapview
