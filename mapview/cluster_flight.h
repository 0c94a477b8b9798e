#pragma once

// The camera moves that taps on a cluster layer start: the flight to a tapped cluster, whose
// convex hull shows until the camera stops, and the centring on a marker or a fanned-out cluster.

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <vector>

#include "mapview/camera.h"

namespace mapview {

class MapController;

class ClusterFlight final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClusterFlight)

public:
    explicit ClusterFlight(QObject* parent = nullptr);

    // The camera that moves; until one is attached, nothing does.
    void attach(MapController& controller);
    void detach();

    // Flies to `target`, showing the hull (corners in world space) until the camera stops.
    void flyTo(const Camera& target, std::vector<QPointF> hull);
    void centreOn(const Camera& target);
    // A move under way is not left halfway: the camera lands at its target at once.
    void land();

    [[nodiscard]] bool isMoving() const;
    [[nodiscard]] const std::vector<QPointF>& hull() const { return mHull; }

signals:
    // The hull went.
    void changed();
    // A move of this flight stopped, at its target or not.
    void moveEnded();

private:
    enum class Move { None, Flight, Centring };

    void move(const Camera& target, Move kind);
    void ended();

    MapController* mController = nullptr;
    Move mMove = Move::None;
    Camera mTarget;
    std::vector<QPointF> mHull;
    QEasingCurve mFastOutSlowIn;
};

}  // namespace mapview
