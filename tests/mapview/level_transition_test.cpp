// The change between two clustering levels: where each item stands and how opaque it is at the
// start, middle and end of a split or a merge, and the change's run from start to rest.

#include "mapview/level_transition.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace mapview {
namespace {

// A and B lie 105 pixels apart at level 12 and 210 at level 13: one cluster up to level 12, apart
// from level 13 on. C stands alone at both levels.
const WorldPoint kA{0.5, 0.3};
// kB differs from kA only in x, by 0.0001 of the world box's width; kC lies well apart from both.
const WorldPoint kB{0.5001, 0.3};
const WorldPoint kC{0.6, 0.35};
const WorldBox kWorld{0, 0, 1, 1};

// Straight-line blend of two world points: t of 0 gives from, 1 gives to, and 0.25 gives a quarter
// of the way, so x going from 0.5 to 0.5001 at 0.25 is 0.500025.
WorldPoint mix(WorldPoint from, WorldPoint to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

class LevelTransitionTest : public ::testing::Test {
protected:
    // Runs the static placement over the whole world box for the fixture's three points, filling a
    // fresh vector each call so that results of earlier calls never mix in.
    std::vector<LevelTransition::Placement> placeAt(int from, int to, double progress) const {
        std::vector<LevelTransition::Placement> out;
        LevelTransition::place(index, grid, kWorld, from, to, progress, out);
        return out;
    }

    // Members initialise in declaration order: grid is built from index, pair is looked up in
    // index, and middle in grid, so moving a line above what it uses would read an unbuilt object.
    const ClusterIndex index{{kA, kB, kC}};
    const ClusterItemGrid grid{index};
    // Single points, each id being the point's position in the list given to the index.
    const ClusterIndex::Item a{false, 0};
    const ClusterIndex::Item b{false, 1};
    const ClusterIndex::Item c{false, 2};
    // The item holding point 0 at level 12, checked below to be the cluster of kA and kB.
    const ClusterIndex::Item pair = index.itemOf(0, 12);
    const WorldPoint middle = grid.placeOf(pair);
};

TEST_F(LevelTransitionTest, SplitAndMergeMoveAndFadeTheItemsThatChange) {
    ASSERT_TRUE(pair.isCluster);
    ASSERT_FALSE(index.itemOf(0, 13).isCluster);
    struct Expected {
        ClusterIndex::Item item;
        WorldPoint place;
        double opacity;
    };
    struct Case {
        const char* name;
        int from, to;
        double progress;
        std::vector<Expected> items;
    };
    // A split fades the pair out where it stands while its points grow from middle towards their
    // own places, with opacity equal to progress; a merge is the reverse. At rest progress is
    // ignored and only that level's items appear, while a change shows c once plus the differing
    // items of both levels, four in all.
    const Case cases[] = {
        {"rest_at_12", 12, 12, 0.3, {{pair, middle, 1}, {c, kC, 1}}},
        {"rest_at_13", 13, 13, 0.3, {{a, kA, 1}, {b, kB, 1}, {c, kC, 1}}},
        {"split_start", 12, 13, 0, {{a, middle, 0}, {b, middle, 0}, {c, kC, 1}, {pair, middle, 1}}},
        {"split_middle",
         12,
         13,
         0.25,
         {{a, mix(middle, kA, 0.25), 0.25},
          {b, mix(middle, kB, 0.25), 0.25},
          {c, kC, 1},
          {pair, middle, 0.75}}},
        {"split_end", 12, 13, 1, {{a, kA, 1}, {b, kB, 1}, {c, kC, 1}, {pair, middle, 0}}},
        {"merge_start", 13, 12, 0, {{pair, middle, 0}, {c, kC, 1}, {a, kA, 1}, {b, kB, 1}}},
        {"merge_middle",
         13,
         12,
         0.25,
         {{pair, middle, 0.25},
          {c, kC, 1},
          {a, mix(kA, middle, 0.25), 0.75},
          {b, mix(kB, middle, 0.25), 0.75}}},
        {"merge_end", 13, 12, 1, {{pair, middle, 1}, {c, kC, 1}, {a, middle, 0}, {b, middle, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto placed = placeAt(test.from, test.to, test.progress);
        // Equal sizes, together with every expected item being found below, mean no item appears
        // beyond the listed ones.
        ASSERT_EQ(placed.size(), test.items.size());
        for (const Expected& expected : test.items) {
            SCOPED_TRACE(expected.item.id);
            const auto found = std::find_if(placed.begin(), placed.end(), [&](const auto& p) {
                // Matched on both fields, so a point and a cluster with the same id are not taken
                // for each other.
                return p.item.isCluster == expected.item.isCluster && p.item.id == expected.item.id;
            });
            ASSERT_NE(found, placed.end());
            EXPECT_NEAR(found->place.x, expected.place.x, 1e-12);
            EXPECT_NEAR(found->place.y, expected.place.y, 1e-12);
            EXPECT_NEAR(found->opacity, expected.opacity, 1e-12);
        }
    }
}

TEST_F(LevelTransitionTest, ChangeRunsFromItsStartToRestAtItsLevel) {
    LevelTransition transition;
    // showAt sets a level with no change running, so progress already stands at its end, 1.
    transition.showAt(12);
    EXPECT_EQ(transition.level(), 12);
    EXPECT_EQ(transition.fromLevel(), 12);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.progress(), 1);

    QSignalSpy changed(&transition, &LevelTransition::changed);
    transition.changeTo(13, true);
    EXPECT_TRUE(transition.isRunning());
    EXPECT_EQ(transition.fromLevel(), 12);
    EXPECT_EQ(transition.level(), 13);
    EXPECT_NEAR(transition.progress(), 0, 1e-12);
    std::vector<LevelTransition::Placement> atStart;
    transition.place(index, grid, kWorld, atStart);
    // Opacities are compared by index, so the instance's placement must list items in the same
    // order as the static one.
    ASSERT_EQ(atStart.size(), placeAt(12, 13, 0).size());
    for (std::size_t i = 0; i < atStart.size(); ++i)
        EXPECT_EQ(atStart[i].opacity, placeAt(12, 13, 0)[i].opacity);

    std::vector<double> seen;
    // qWaitFor runs the event loop between polls, so each sample is a progress the running change
    // reached; the samples must never fall and must end at exactly 1.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen.push_back(transition.progress());
            return !transition.isRunning();
        },
        5000));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_EQ(transition.fromLevel(), 13);
    EXPECT_GE(changed.count(), 2);
    std::vector<LevelTransition::Placement> atRest;
    transition.place(index, grid, kWorld, atRest);
    EXPECT_EQ(atRest.size(), 3u);
}

TEST_F(LevelTransitionTest, ChangeCutShortStartsTheNextFromTheLevelItWasGoingTo) {
    LevelTransition transition;
    transition.showAt(9);
    transition.changeTo(10, true);
    // Cut short on its way from 9 to 10, the next change starts from 10 rather than from 9.
    transition.changeTo(11, true);
    EXPECT_TRUE(transition.isRunning());
    EXPECT_EQ(transition.fromLevel(), 10);
    EXPECT_EQ(transition.level(), 11);

    transition.finish();
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.fromLevel(), 11);
    EXPECT_EQ(transition.progress(), 1);

    // With nothing to animate the level changes at once.
    transition.changeTo(5, false);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.fromLevel(), 5);
    EXPECT_EQ(transition.level(), 5);
}

}  // namespace
}  // namespace mapview
