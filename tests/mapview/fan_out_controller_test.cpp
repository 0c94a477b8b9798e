// Fanning a cluster's markers out and folding them back: the states on the way, where the markers
// stand, how the badge fades, and what a tap at the badge or a marker hits meanwhile.

#include "mapview/fan_out_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "mapview/projection.h"

namespace mapview {
namespace {

using Kind = ClusterFrame::Placed::Kind;
using Layer = ClusterFrame::Layer;

// Every face reports the same 50 by 50 rectangle, and painting and tapping do nothing, so hits
// depend only on where items are placed.
class NoFaces final : public ClusterMarkers {
public:
    int markerCount() const override { return 10; }
    LatLng markerPosition(int) const override { return {}; }
    QRectF faceRect(int) const override { return {0, 0, 50, 50}; }
    void paintFace(QPainter&, int, QPointF) const override {}
    void tapFace(int, QWidget*) const override {}
    QColor badgeColor() const override { return Qt::blue; }
};

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

class FanOutControllerTest : public ::testing::Test {
protected:
    // The frame a layer would show: the cluster's badge where the camera looks, and the fan.
    ClusterFrame frame(int cluster, double bearing = 0) const {
        // The badge goes at the camera centre, so it lands at centreScreen. Its opacity and layer
        // come from the controller, so a fanned badge fades and changes layer as the real layer's
        // would.
        const MapViewport viewport = viewportAt(bearing);
        ClusterFrame frame;
        frame.add({Kind::Badge, cluster, 2, viewport.worldToScreen(centreWorld),
                   fans.badgeOpacity(cluster)},
                  fans.badgeLayer(cluster));
        fans.addTo(frame, viewport);
        return frame;
    }

    std::vector<ClusterFrame::Placed> fanned(double bearing = 0) const {
        std::vector<ClusterFrame::Placed> markers;
        // The badge's id does not matter here, since only FannedMarker items are kept, in the
        // order frame.placed() gives them.
        const ClusterFrame shown = frame(-1, bearing);
        for (const auto& item : shown.placed()) {
            if (item.kind == Kind::FannedMarker)
                markers.push_back(item);
        }
        return markers;
    }

    // Zoom 13 centred on kCentre on a 400 by 300 screen, so the centre's world point maps to (200,
    // 150), which is centreScreen.
    MapViewport viewportAt(double bearing) const { return {{kCentre, 13, bearing}, {400, 300}}; }

    void settle() {
        // qWaitFor processes events while it waits, which lets the animation run to its end; the
        // test fails if it is still running after five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fans.isRunning(); }, 5000));
    }

    static constexpr LatLng kCentre{60.17, 24.94};
    // The dereference relies on kCentre converting to a world point.
    const QPointF centreWorld = *latLngToWorld(kCentre);
    const WorldPoint centre{centreWorld.x(), centreWorld.y()};
    const QPointF centreScreen{200, 150};
    FanOutController fans;
};

TEST_F(FanOutControllerTest, MarkersSpreadFromTheCentreAndFoldBackIntoIt) {
    QSignalSpy changed(&fans, &FanOutController::changed);
    // Straight after the call nothing has moved: both markers sit on the centre and the badge is
    // still fully opaque.
    fans.fanOut(4, centre, {2, 5});
    EXPECT_EQ(fans.fannedCluster(), 4);
    EXPECT_TRUE(fans.isRunning());
    EXPECT_NEAR(fans.badgeOpacity(4), 1, 1e-9);
    for (const auto& marker : fanned())
        EXPECT_NEAR(distance(marker.screen, centreScreen), 0, 1e-9);

    settle();
    EXPECT_GT(changed.count(), 0);
    EXPECT_NEAR(fans.badgeOpacity(4), FanOutController::kFannedBadgeOpacity, 1e-9);
    EXPECT_EQ(fans.badgeOpacity(5), 1);
    EXPECT_EQ(fans.badgeLayer(4), Layer::FanCentre);
    EXPECT_EQ(fans.badgeLayer(5), Layer::Badges);
    // The fan turns with the map: at bearing 90 the 40-pixel offset is rotated by 90 degrees, the
    // first marker takes it and the second the opposite.
    for (const double bearing : {0.0, 90.0}) {
        SCOPED_TRACE(bearing);
        const auto markers = fanned(bearing);
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_EQ(markers[0].id, 2);
        EXPECT_EQ(markers[1].id, 5);
        const QPointF right = QTransform().rotate(bearing).map(QPointF(40, 0));
        EXPECT_NEAR(distance(markers[0].screen, centreScreen + right), 0, 1e-6);
        EXPECT_NEAR(distance(markers[1].screen, centreScreen - right), 0, 1e-6);
    }

    // Folding clears fannedCluster at once, but the markers stay drawn and the badge stays on
    // FanCentre until the fold ends.
    fans.foldBack();
    EXPECT_FALSE(fans.fannedCluster().has_value());
    EXPECT_EQ(fans.foldingCluster(), 4);
    EXPECT_TRUE(fans.isRunning());
    EXPECT_EQ(fans.badgeLayer(4), Layer::FanCentre);
    EXPECT_EQ(fanned().size(), 2u);
    settle();
    EXPECT_FALSE(fans.foldingCluster().has_value());
    EXPECT_TRUE(fanned().empty());
    // Once folded, the badge is back to full opacity on the ordinary Badges layer.
    EXPECT_EQ(fans.badgeOpacity(4), 1);
    EXPECT_EQ(fans.badgeLayer(4), Layer::Badges);
}

TEST_F(FanOutControllerTest, TapAtTheCentreHitsTheBadgeAndBesideItAMarker) {
    const NoFaces faces;
    fans.fanOut(4, centre, {2, 5});
    settle();
    // The right marker's box reaches the centre; the faded badge lies above it.
    const ClusterFrame fannedOut = frame(4);
    const auto atCentre = fannedOut.hitAt(centreScreen, 0, faces);
    ASSERT_TRUE(atCentre);
    EXPECT_EQ(atCentre->placed.kind, Kind::Badge);
    EXPECT_EQ(atCentre->placed.id, 4);
    // Forty-five pixels right of centre hits marker 2, the one fanned 40 pixels to the right.
    const auto beside = fannedOut.hitAt(centreScreen + QPointF(45, 0), 0, faces);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->placed.kind, Kind::FannedMarker);
    EXPECT_EQ(beside->placed.id, 2);

    fans.foldBack();
    settle();
    // With the fan folded there are no fanned markers, so the same spot hits nothing.
    EXPECT_FALSE(frame(4).hitAt(centreScreen + QPointF(45, 0), 0, faces));
}

TEST_F(FanOutControllerTest, FanningOutAnotherFoldsTheFirstBack) {
    fans.fanOut(4, centre, {2, 5});
    settle();
    // A second fanOut while cluster 4 is open starts folding 4 and opens 6 at the same time; both
    // sets are drawn, the two folding markers first.
    fans.fanOut(6, centre, {0, 1, 3});
    EXPECT_EQ(fans.fannedCluster(), 6);
    EXPECT_EQ(fans.foldingCluster(), 4);
    // The folding markers lie under the new ones.
    const auto markers = fanned();
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers[0].id, 2);
    EXPECT_EQ(markers[2].id, 0);
    // Cluster 4's badge is still below full opacity while its markers fold back.
    EXPECT_LT(fans.badgeOpacity(4), 1);
    EXPECT_NEAR(fans.badgeOpacity(6), 1, 1e-9);
    settle();
    EXPECT_FALSE(fans.foldingCluster().has_value());
    EXPECT_EQ(fanned().size(), 3u);
}

TEST_F(FanOutControllerTest, FoldBackBeforeTheMarkersMovedAndClearEndAtOnce) {
    QSignalSpy changed(&fans, &FanOutController::changed);
    fans.fanOut(4, centre, {2, 5});
    // Folding back before any frame moved the markers ends everything at once: nothing folding and
    // nothing running, though changed is still emitted.
    fans.foldBack();
    EXPECT_FALSE(fans.fannedCluster().has_value());
    EXPECT_FALSE(fans.foldingCluster().has_value());
    EXPECT_FALSE(fans.isRunning());
    EXPECT_TRUE(fanned().empty());
    EXPECT_GT(changed.count(), 0);

    fans.fanOut(4, centre, {2, 5});
    settle();
    fans.fanOut(6, centre, {0, 1});
    // clear ends the new fan and the fold of cluster 4 together, without waiting for either
    // animation.
    fans.clear();
    EXPECT_FALSE(fans.fannedCluster().has_value());
    EXPECT_FALSE(fans.foldingCluster().has_value());
    EXPECT_FALSE(fans.isRunning());
    EXPECT_TRUE(fanned().empty());
}

}  // namespace
}  // namespace mapview
