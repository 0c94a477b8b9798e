#pragma once

// The change from one clustering level to the next when the zoom crosses a level. An item that
// holds the same markers at both levels stands still; the others split out of their old cluster
// or merge into their new one, fading as they go.

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>
#include <vector>

#include "mapview/cluster_index.h"
#include "mapview/cluster_item_grid.h"

namespace mapview {

class LevelTransition final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LevelTransition)

public:
    // Where an item stands at one moment, in world space, and how opaque it is.
    struct Placement {
        ClusterIndex::Item item;
        WorldPoint place;
        double opacity = 1;
    };

    explicit LevelTransition(QObject* parent = nullptr);

    // The level shown or being changed to, and the one a change comes from (the same when none
    // runs).
    [[nodiscard]] int level() const { return mLevel; }
    [[nodiscard]] int fromLevel() const { return mFromLevel; }
    [[nodiscard]] bool isRunning() const;
    // How far the change has come, eased: 0 at its start, 1 at its end and while none runs.
    [[nodiscard]] double progress() const;

    // Shows `level` at once, ending a change.
    void showAt(int level);
    // From the level shown (or being changed to) to `level`; at once when not `animated`.
    void changeTo(int level, bool animated);
    // A change under way ends at its level.
    void finish();

    // Appends the items in `box` at this moment: those of the level shown, and during a change
    // those of the level it comes from that do not stand still.
    void place(const ClusterIndex& index, const ClusterItemGrid& grid, const WorldBox& box,
               std::vector<Placement>& out) const;
    // The same at `progress` (eased) of a change from `from` to `to`.
    static void place(const ClusterIndex& index, const ClusterItemGrid& grid, const WorldBox& box,
                      int from, int to, double progress, std::vector<Placement>& out);

signals:
    // Each step of a change, and its end.
    void changed();

private:
    [[nodiscard]] bool isChanging() const;

    int mLevel = 1;
    int mFromLevel = 1;
    QVariantAnimation mAnimation;
    QEasingCurve mEaseIn;
};

}  // namespace mapview
