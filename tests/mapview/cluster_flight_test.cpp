// The camera moves of a cluster layer on a real map controller: the hull of a flight shows until
// the camera stops however it stops, a centring shows none, and landing is at once.

#include "mapview/cluster_flight.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "mapview/map_controller.h"

namespace mapview {
namespace {

// The centre and zoom differ between start and target, so a flight from kStart to kTarget is a
// real animation that isMoving reports.
const Camera kStart{{60.17, 24.94}, 9, 0};
const Camera kTarget{{60.05, 25.12}, 11.5, 0};
const std::vector<QPointF> kHull{{0.56, 0.29}, {0.57, 0.29}, {0.565, 0.28}};

class ClusterFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller gets its 400 x 300 viewport before the flight attaches. The camera checks
        // below are made against this screen.
        controller.setViewportSize({400, 300});
        flight.attach(controller);
    }

    void settle() {
        // Spins the event loop for up to 5 seconds until the move ends. Because this is an ASSERT
        // inside a helper, a timeout records the failure but returns only from settle, so the test
        // goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !flight.isMoving(); }, 5000));
    }

    // Each test starts with the camera at kStart.
    MapController controller{kStart};
    ClusterFlight flight;
};

TEST_F(ClusterFlightTest, HullShowsUntilTheFlightLandsAndACentringShowsNone) {
    // changed fires once when the hull appears and once when it goes. The centring below must not
    // add a third.
    QSignalSpy changed(&flight, &ClusterFlight::changed);
    flight.flyTo(kTarget, kHull);
    EXPECT_TRUE(flight.isMoving());
    EXPECT_EQ(flight.hull().size(), 3u);
    EXPECT_EQ(changed.count(), 1);
    settle();
    EXPECT_TRUE(flight.hull().empty());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NEAR(controller.camera().zoom, kTarget.zoom, 1e-9);
    EXPECT_NEAR(controller.camera().centre.latitude, kTarget.centre.latitude, 1e-9);

    // A centring carries no hull, so changed stays at 2 after it settles.
    flight.centreOn(kStart);
    EXPECT_TRUE(flight.isMoving());
    EXPECT_TRUE(flight.hull().empty());
    settle();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NEAR(controller.camera().centre.longitude, kStart.centre.longitude, 1e-9);
}

TEST_F(ClusterFlightTest, HullGoesWhenAnythingElseMovesTheCameraOrTheNextMoveStarts) {
    struct Case {
        const char* name;
        // A plain function pointer, which the capture-less lambdas below convert to.
        void (*interrupt)(MapController&, ClusterFlight&);
        bool nextHull;
    };
    const Case cases[] = {
        {"camera_set", [](MapController& c, ClusterFlight&) { c.setCamera(kStart); }, false},
        {"centring", [](MapController&, ClusterFlight& f) { f.centreOn(kStart); }, false},
        {"next_flight",
         [](MapController&, ClusterFlight& f) {
             f.flyTo(kStart, {{0.5, 0.5}});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts at kStart, so the flight to kTarget always moves.
        controller.setCamera(kStart);
        flight.flyTo(kTarget, kHull);
        // The interruption runs straight after flyTo, while the flight is still under way.
        c.interrupt(controller, flight);
        // The next flight's hull stays: the one ended was that of the flight before.
        EXPECT_EQ(flight.hull().size(), c.nextHull ? 1u : 0u);
        settle();
        EXPECT_TRUE(flight.hull().empty());
    }
}

TEST_F(ClusterFlightTest, MoveUnderWayLandsAtOnceAndNothingMovesWithoutACamera) {
    flight.flyTo(kTarget, kHull);
    // land jumps straight to the target: no animation is left running, the hull is cleared and the
    // camera equals kTarget exactly.
    flight.land();
    EXPECT_FALSE(flight.isMoving());
    EXPECT_FALSE(controller.isAnimating());
    EXPECT_TRUE(flight.hull().empty());
    EXPECT_EQ(controller.camera(), kTarget);

    // Once detached, the flight has no controller, so centreOn starts nothing and the camera stays
    // at kTarget.
    flight.detach();
    flight.centreOn(kStart);
    EXPECT_FALSE(flight.isMoving());
    EXPECT_FALSE(controller.isAnimating());
    EXPECT_EQ(controller.camera(), kTarget);
}

}  // namespace
}  // namespace mapview
