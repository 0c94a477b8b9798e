/*
 * Keeps at most one fanning-out cluster and one folding-back cluster, each a Fan whose progress a
 * QVariantAnimation moves between 0 and 1. Every animation step emits changed() so the view
 * redraws. fanOut first folds back the current fan, which stays as mFolding until its motion
 * finishes. The frame builder asks badgeOpacity and badgeLayer per cluster, and addTo places the
 * markers.
 */
#include "mapview/fan_out_controller.h"

#include <algorithm>
#include <cmath>

#include "mapview/cluster_animation.h"
#include "mapview/fan_out.h"

namespace mapview {

FanOutController::FanOutController(QObject* parent)
    : QObject(parent), mEaseIn(easeInCubic()), mFastOutSlowIn(fastOutSlowIn()) {
    mFanMotion.setStartValue(0.0);
    mFanMotion.setEndValue(1.0);
    mFanMotion.setDuration(kClusterAnimationMs);
    connect(&mFanMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (mFan)
            mFan->progress = value.toDouble();
        emit changed();
    });
    connect(&mFoldMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (mFolding)
            mFolding->progress = value.toDouble();
        emit changed();
    });
    // When folding ends, the folding fan is dropped, so its markers leave the frame.
    connect(&mFoldMotion, &QAbstractAnimation::finished, this, [this] {
        mFolding.reset();
        emit changed();
    });
}

void FanOutController::fanOut(int cluster, WorldPoint centre, std::vector<int> markers) {
    foldBack();
    Fan fan;
    fan.cluster = cluster;
    fan.centre = centre;
    fan.offsets = fanOutOffsets(static_cast<int>(markers.size()));
    fan.markers = std::move(markers);
    mFan = std::move(fan);
    mFanMotion.start();
}

void FanOutController::foldBack() {
    if (!mFan)
        return;
    mFanMotion.stop();
    mFoldMotion.stop();
    // The fan keeps the progress it reached, so one stopped halfway folds back from there.
    mFolding = std::move(mFan);
    mFan.reset();
    const double progress = mFolding->progress;
    // A fan that never moved has nothing to fold and is dropped at once.
    if (progress <= 0) {
        mFolding.reset();
        emit changed();
        return;
    }
    mFoldMotion.setStartValue(progress);
    mFoldMotion.setEndValue(0.0);
    // Time scales with progress: at 0.5 the fold takes half of kClusterAnimationMs; the floor of 1
    // ms keeps a tiny progress from a zero duration.
    mFoldMotion.setDuration(
        std::max(1, static_cast<int>(std::lround(kClusterAnimationMs * progress))));
    mFoldMotion.start();
}

// Unlike foldBack, this emits no changed() itself.
void FanOutController::clear() {
    mFanMotion.stop();
    mFoldMotion.stop();
    mFan.reset();
    mFolding.reset();
}

std::optional<int> FanOutController::fannedCluster() const {
    if (!mFan)
        return std::nullopt;
    return mFan->cluster;
}

std::optional<int> FanOutController::foldingCluster() const {
    if (!mFolding)
        return std::nullopt;
    return mFolding->cluster;
}

bool FanOutController::isRunning() const {
    return mFanMotion.state() == QAbstractAnimation::Running ||
           mFoldMotion.state() == QAbstractAnimation::Running;
}

double FanOutController::badgeOpacity(int cluster) const {
    double opacity = 1;
    // Refanning the same cluster leaves it in both fans, and the two fades multiply; eased
    // progress 0.5 gives one factor 1 - 0.7 × 0.5 = 0.65.
    for (const auto* fan : {&mFan, &mFolding}) {
        if (*fan && (*fan)->cluster == cluster)
            opacity *= 1 - (1 - kFannedBadgeOpacity) * mEaseIn.valueForProgress((*fan)->progress);
    }
    return opacity;
}

ClusterFrame::Layer FanOutController::badgeLayer(int cluster) const {
    const auto holds = [cluster](const std::optional<Fan>& fan) {
        return fan && fan->cluster == cluster;
    };
    return holds(mFan) || holds(mFolding) ? ClusterFrame::Layer::FanCentre
                                          : ClusterFrame::Layer::Badges;
}

void FanOutController::addTo(ClusterFrame& frame, const MapViewport& viewport) const {
    if (mFolding)
        addFan(*mFolding, frame, viewport);
    if (mFan)
        addFan(*mFan, frame, viewport);
}

void FanOutController::addFan(const Fan& fan, ClusterFrame& frame,
                              const MapViewport& viewport) const {
    const QPointF centre = viewport.worldToScreen({fan.centre.x, fan.centre.y});
    QTransform turn;
    turn.rotate(viewport.camera().bearingDegrees);
    // Offsets are turned by the camera bearing and scaled by eased progress, so at progress 0
    // every marker sits on the centre.
    const double spread = mFastOutSlowIn.valueForProgress(fan.progress);
    for (std::size_t i = 0; i < fan.markers.size(); ++i) {
        frame.add({ClusterFrame::Placed::Kind::FannedMarker, fan.markers[i], 1,
                   centre + turn.map(fan.offsets[i]) * spread, 1.0},
                  ClusterFrame::Layer::FannedMarkers);
    }
}

}  // namespace mapview
