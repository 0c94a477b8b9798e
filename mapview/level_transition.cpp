/*
 * Runs a clustering level change as a QVariantAnimation from 0 to 1, emitting changed on each step
 * and at the end. mFromLevel and mLevel differ only while a change is under way; place reads them
 * with the eased progress and matches each item to the other level through its anchor marker.
 */
#include "mapview/level_transition.h"

#include "mapview/cluster_animation.h"

namespace mapview {
namespace {

WorldPoint mix(WorldPoint from, WorldPoint to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

}  // namespace

LevelTransition::LevelTransition(QObject* parent) : QObject(parent), mEaseIn(easeInCubic()) {
    mAnimation.setStartValue(0.0);
    mAnimation.setEndValue(1.0);
    mAnimation.setDuration(kClusterAnimationMs);
    connect(&mAnimation, &QVariantAnimation::valueChanged, this, &LevelTransition::changed);
    connect(&mAnimation, &QAbstractAnimation::finished, this, [this] {
        // Catching up mFromLevel makes isChanging false, so progress reads 1 from now on.
        mFromLevel = mLevel;
        emit changed();
    });
}

bool LevelTransition::isRunning() const {
    return mAnimation.state() == QAbstractAnimation::Running;
}

bool LevelTransition::isChanging() const {
    return isRunning() && mFromLevel != mLevel;
}

double LevelTransition::progress() const {
    return isChanging() ? mEaseIn.valueForProgress(mAnimation.currentValue().toDouble()) : 1.0;
}

void LevelTransition::showAt(int level) {
    mAnimation.stop();
    mLevel = mFromLevel = level;
}

void LevelTransition::changeTo(int level, bool animated) {
    // A change cut short starts the next from the level it was going to.
    mFromLevel = mLevel;
    mLevel = level;
    mAnimation.stop();
    if (animated)
        mAnimation.start();
    else
        mFromLevel = level;
}

void LevelTransition::finish() {
    mAnimation.stop();
    mFromLevel = mLevel;
}

void LevelTransition::place(const ClusterIndex& index, const ClusterItemGrid& grid,
                            const WorldBox& box, std::vector<Placement>& out) const {
    place(index, grid, box, isChanging() ? mFromLevel : mLevel, mLevel, progress(), out);
}

void LevelTransition::place(const ClusterIndex& index, const ClusterItemGrid& grid,
                            const WorldBox& box, int from, int to, double progress,
                            std::vector<Placement>& out) {
    const bool changing = from != to;
    const double t = changing ? progress : 1.0;
    const bool splitting = to > from;
    // A cluster is traced by its anchor marker, a single marker by its own id.
    const auto anchorOf = [&index](ClusterIndex::Item item) {
        return item.isCluster ? index.clusters()[item.id].anchorMarker : item.id;
    };
    const auto countOf = [&index](ClusterIndex::Item item) {
        return item.isCluster ? index.clusters()[item.id].count : 1;
    };
    const auto add = [&out](ClusterIndex::Item item, WorldPoint at, double opacity) {
        out.push_back({item, at, opacity});
    };

    grid.forEachIn(to, box, [&](const ClusterItemGrid::Entry& entry) {
        if (!changing) {
            add(entry.item, entry.place, 1);
            return;
        }
        const ClusterIndex::Item before = index.itemOf(anchorOf(entry.item), from);
        // Equal counts mean the same markers at both levels, so the item stands still at full
        // opacity. Otherwise a split slides the new item out from its old cluster's place and
        // fades it in, and a merge fades the new cluster in where it stands.
        if (countOf(before) == countOf(entry.item))
            add(entry.item, entry.place, 1);
        else if (splitting)
            add(entry.item, mix(grid.placeOf(before), entry.place, t), t);
        else
            add(entry.item, entry.place, t);
    });
    if (!changing)
        return;
    grid.forEachIn(from, box, [&](const ClusterItemGrid::Entry& entry) {
        const ClusterIndex::Item after = index.itemOf(anchorOf(entry.item), to);
        // On a split an old cluster fades out in place; on a merge it slides toward the cluster it
        // joins while fading: at t = 0.25 it is a quarter of the way there at opacity 0.75.
        if (countOf(after) == countOf(entry.item))
            return;  // placed above
        if (splitting)
            add(entry.item, entry.place, 1 - t);
        else
            add(entry.item, mix(entry.place, grid.placeOf(after), t), 1 - t);
    });
}

}  // namespace mapview
