/*
 * Starts camera animations on an attached controller and remembers the kind and target of each. A
 * flight's hull is kept until the controller reports that the animation ended. ended() acts only
 * while a move of this object is recorded, and land() skips to the target by setting the camera
 * directly.
 */
#include "mapview/cluster_flight.h"

#include "mapview/cluster_animation.h"
#include "mapview/map_controller.h"

namespace mapview {

ClusterFlight::ClusterFlight(QObject* parent) : QObject(parent), mFastOutSlowIn(fastOutSlowIn()) {}

void ClusterFlight::attach(MapController& controller) {
    mController = &controller;
    // With UniqueConnection, attaching the same controller again does not deliver ended twice.
    connect(mController, &MapController::animationEnded, this, &ClusterFlight::ended,
            Qt::UniqueConnection);
}

void ClusterFlight::detach() {
    if (mController)
        disconnect(mController, nullptr, this, nullptr);
    mController = nullptr;
}

void ClusterFlight::flyTo(const Camera& target, std::vector<QPointF> hull) {
    // The move first: starting it ends the one before, and with it that one's hull.
    move(target, Move::Flight);
    mHull = std::move(hull);
    emit changed();
}

void ClusterFlight::centreOn(const Camera& target) {
    move(target, Move::Centring);
}

void ClusterFlight::land() {
    mHull.clear();
    // This is read before mMove is cleared, because isMoving depends on mMove.
    const bool moving = isMoving();
    mMove = Move::None;
    if (moving)
        mController->setCamera(mTarget);
}

bool ClusterFlight::isMoving() const {
    return mMove != Move::None && mController && mController->isAnimating();
}

void ClusterFlight::move(const Camera& target, Move kind) {
    if (!mController)
        return;
    mController->animateTo(target, kClusterAnimationMs, mFastOutSlowIn);
    mMove = kind;
    mTarget = target;
}

void ClusterFlight::ended() {
    if (mMove == Move::None)
        return;
    mMove = Move::None;
    if (!mHull.empty()) {
        mHull.clear();
        emit changed();
    }
    emit moveEnded();
}

}  // namespace mapview
