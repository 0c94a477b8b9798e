#pragma once

// The markers of a cluster that zooming cannot divide, spread out around its centre and gathered
// back into it. One cluster at a time is fanned out; fanning out another first folds it back.
// While its markers are out the cluster's badge fades and is drawn above them.

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>
#include <optional>
#include <vector>

#include "mapview/camera.h"
#include "mapview/cluster_frame.h"
#include "mapview/cluster_index.h"

namespace mapview {

class FanOutController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FanOutController)

public:
    static constexpr double kFannedBadgeOpacity = 0.3;

    explicit FanOutController(QObject* parent = nullptr);

    // Fans out the cluster's markers (their numbers in the list, in order) around `centre`.
    void fanOut(int cluster, WorldPoint centre, std::vector<int> markers);
    // The fanned-out markers go back from as far as they came, in as much of the time.
    void foldBack();
    // Fanned-out and folding markers are gone at once.
    void clear();

    // The cluster fanned out (or fanning out), and the one folding back.
    [[nodiscard]] std::optional<int> fannedCluster() const;
    [[nodiscard]] std::optional<int> foldingCluster() const;
    [[nodiscard]] bool isRunning() const;

    // The opacity of a cluster's badge: faded while its markers are out.
    [[nodiscard]] double badgeOpacity(int cluster) const;
    // The layer of a cluster's badge: above the fanned-out markers while they are its own.
    [[nodiscard]] ClusterFrame::Layer badgeLayer(int cluster) const;
    // Adds the markers that are out, the folding ones first.
    void addTo(ClusterFrame& frame, const MapViewport& viewport) const;

signals:
    void changed();

private:
    struct Fan {
        int cluster = -1;
        WorldPoint centre;
        std::vector<int> markers;
        std::vector<QPointF> offsets;
        double progress = 0;  // 0 folded, 1 fanned out; linear in time
    };

    void addFan(const Fan& fan, ClusterFrame& frame, const MapViewport& viewport) const;

    std::optional<Fan> mFan;
    std::optional<Fan> mFolding;
    QVariantAnimation mFanMotion;
    QVariantAnimation mFoldMotion;
    QEasingCurve mEaseIn;
    QEasingCurve mFastOutSlowIn;
};

}  // namespace mapview
