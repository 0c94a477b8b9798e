// The map widget's gestures and reports, driven by real input events on an offline map.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "tests/mapview/map_window.h"

namespace mapview {
namespace {

constexpr LatLng kHelsinki{60.1695, 24.9354};
const QSize kSize(400, 300);

// Each test gets a fresh 400 by 300 view at Helsinki, zoom 13, bearing 0, shown and exposed before
// any input is sent.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(kSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Waits out the tap delay and any animation.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Both must hold: a single click leaves a tap pending until its delay runs out,
                // and a gesture may end in an animation.
                return !view.pointerGestures().isTapPending() && !view.controller().isAnimating();
            },
            5000));
    }

    // Read before and after a gesture to check that the place under a screen point stayed there.
    LatLng latLngAt(QPointF screen) { return view.controller().viewport().screenToLatLng(screen); }

    MapView view{nullptr, {{}, {}, {kHelsinki, 13, 0}}};
};

void expectNear(LatLng actual, LatLng expected, double tolerance) {
    EXPECT_NEAR(actual.latitude, expected.latitude, tolerance);
    EXPECT_NEAR(actual.longitude, expected.longitude, tolerance);
}

TEST_F(MapViewTest, WheelZoomsAboutTheCursor) {
    struct Case {
        const char* name;
        double zoom;
        QPoint pixelDelta;
        QPoint angleDelta;
        double expectedZoom;
    };
    // Pixel delta wins over angle delta when both are given: 100 px down takes 0.5 off (13 to
    // 12.5), while a 120-unit notch alone moves zoom 0.6 either way. Zoom clamps at 0, so 0.2 less
    // 0.5 ends at 0 rather than -0.3.
    const Case cases[] = {
        {"touchpad_100px_down", 13, {0, -100}, {0, -120}, 12.5},
        {"one_notch_towards_the_user", 13, {}, {0, -120}, 12.4},
        {"one_notch_away", 13, {}, {0, 120}, 13.6},
        {"stops_at_zero", 0.2, {0, -100}, {}, 0},
    };
    const QPointF cursor(310, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bearing 25, so that keeping the cursor's place is checked on a turned map.
        view.controller().setCamera({kHelsinki, c.zoom, 25});
        const LatLng underCursor = latLngAt(cursor);
        QWheelEvent wheel(cursor, view.mapToGlobal(cursor), c.pixelDelta, c.angleDelta,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        EXPECT_DOUBLE_EQ(view.controller().camera().zoom, c.expectedZoom);
        // Zoom is about the cursor: the place under it before the wheel event is still under it
        // afterwards.
        expectNear(latLngAt(cursor), underCursor, 1e-9);
    }
}

TEST_F(MapViewTest, TapOnRotatedMapReportsThePositionUnderThePointer) {
    // Where a place lies on a map turned 30 degrees clockwise, worked out by hand.
    const double bearing = 30;
    view.controller().setCamera({kHelsinki, 13, bearing});
    const LatLng place{60.1750, 24.9500};
    // Pixel offset of the place from the centre on an unturned map: the world-coordinate
    // difference times pixels per world unit at zoom 13.
    const QPointF offset =
        (*latLngToWorld(place) - *latLngToWorld(kHelsinki)) * pixelsPerWorldAtZoom(13);
    const double a = bearing * std::numbers::pi / 180;
    // The offset is turned clockwise on screen (y grows downwards) by the bearing, then moved to
    // the view's centre, half of 400 by 300.
    const QPointF screen(200 + offset.x() * std::cos(a) - offset.y() * std::sin(a),
                         150 + offset.x() * std::sin(a) + offset.y() * std::cos(a));
    ASSERT_TRUE(QRectF(0, 0, 400, 300).contains(screen));

    QSignalSpy taps(&view, &MapView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, screen.toPoint());
    // wait() is needed because the tap is reported only after its delay passes without a second
    // click.
    ASSERT_TRUE(taps.wait());
    // Within the rounding of the click to whole pixels (a pixel is 1.7e-4 degrees here).
    expectNear(taps.at(0).at(0).value<LatLng>(), place, 1.8e-4);
}

TEST_F(MapViewTest, DoubleClickZoomsInAndDoesNotTap) {
    QSignalSpy taps(&view, &MapView::tapped);
    const QPoint point(100, 80);
    const LatLng underPoint = latLngAt(point);
    // Two clicks in a row zoom in one whole level, 13 to 14, about the clicked point, and the tap
    // pending from the first click is dropped.
    QTest::mouseClick(&view, Qt::LeftButton, {}, point);
    QTest::mouseClick(&view, Qt::LeftButton, {}, point);
    settle();
    EXPECT_EQ(taps.count(), 0);
    EXPECT_DOUBLE_EQ(view.controller().camera().zoom, 14);
    expectNear(latLngAt(point), underPoint, 1e-9);
}

TEST_F(MapViewTest, DoubleTapAndDragZooms) {
    QSignalSpy taps(&view, &MapView::tapped);
    const QPoint point(200, 100);
    QTest::mouseClick(&view, Qt::LeftButton, {}, point);
    // A press right after a click starts the zoom drag; dragging 100 px down in 10 px steps ends
    // here at zoom 14, with no tap.
    QTest::mousePress(&view, Qt::LeftButton, {}, point);
    for (int dy = 10; dy <= 100; dy += 10)
        QTest::mouseMove(&view, point + QPoint(0, dy));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, point + QPoint(0, 100));
    settle();
    EXPECT_EQ(taps.count(), 0);
    EXPECT_DOUBLE_EQ(view.controller().camera().zoom, 14);
}

TEST_F(MapViewTest, DragMovesTheMapWithThePointerAndMovementDoesNotTap) {
    QSignalSpy taps(&view, &MapView::tapped);
    // The map is turned 40 degrees, so the drag must map pointer motion through the bearing.
    view.controller().rotateTo(40);
    const QPoint from(120, 200);
    const LatLng grabbed = latLngAt(from);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    const QPoint to(260, 90);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&view, from + (to - from) * step / 10);
    // Checked before the release, so any fling that follows plays no part.
    expectNear(latLngAt(to), grabbed, 1e-9);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(taps.count(), 0);
}

TEST_F(MapViewTest, FlingCarriesTheMapOnAfterRelease) {
    const QPoint from(100, 150);
    const QPoint to(300, 150);
    const LatLng grabbed = latLngAt(from);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(&view, from + (to - from) * step / 5);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    // Releasing after a quick 200 px move to the right leaves an animation running.
    EXPECT_TRUE(view.controller().isAnimating());
    settle();
    // The grabbed place went on to the right, past where the pointer let go.
    const auto screen = view.controller().viewport().latLngToScreen(grabbed);
    ASSERT_TRUE(screen);
    EXPECT_GT(screen->x(), to.x() + 10);
    // With bearing 0 and a purely horizontal move, the place keeps the pointer's row.
    EXPECT_NEAR(screen->y(), to.y(), 1e-6);
}

TEST_F(MapViewTest, CtrlDragAndRightDragRotateAboutTheCentre) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"ctrl_drag", Qt::LeftButton, Qt::ControlModifier},
        {"right_drag", Qt::RightButton, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.controller().setCamera({kHelsinki, 13, 0});
        // A quarter turn clockwise around the centre (200, 150).
        QTest::mousePress(&view, c.button, c.modifiers, QPoint(300, 150));
        // (271, 221) lies about 100 px from the centre at 45 degrees, half way between the press
        // 100 px to its right and the release 100 px below it.
        QTest::mouseMove(&view, QPoint(271, 221));
        QTest::mouseMove(&view, QPoint(200, 250));
        QTest::mouseRelease(&view, c.button, c.modifiers, QPoint(200, 250));
        EXPECT_NEAR(view.controller().camera().bearingDegrees, 90, 1e-9);
        expectNear(view.controller().camera().centre, kHelsinki, 1e-9);
    }
}

TEST_F(MapViewTest, KeysPanAndZoom) {
    struct Case {
        const char* name;
        Qt::Key key;
        double dLatitudeSign;
        double dLongitudeSign;
        double dZoom;
    };
    const Case cases[] = {
        {"left", Qt::Key_Left, 0, -1, 0}, {"right", Qt::Key_Right, 0, 1, 0},
        {"up", Qt::Key_Up, 1, 0, 0},      {"down", Qt::Key_Down, -1, 0, 0},
        {"plus", Qt::Key_Plus, 0, 0, 1},  {"minus", Qt::Key_Minus, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because the key pressed before moved or zoomed the map.
        view.controller().setCamera({kHelsinki, 13, 0});
        QTest::keyClick(&view, c.key);
        settle();
        const Camera& camera = view.controller().camera();
        const double dLatitude = camera.centre.latitude - kHelsinki.latitude;
        const double dLongitude = camera.centre.longitude - kHelsinki.longitude;
        // Sign of each change with a 1e-9 dead band, true minus false giving 1, -1 or 0; Left, for
        // instance, must leave latitude at 0 and make longitude -1.
        EXPECT_EQ((dLatitude > 1e-9) - (dLatitude < -1e-9), c.dLatitudeSign);
        EXPECT_EQ((dLongitude > 1e-9) - (dLongitude < -1e-9), c.dLongitudeSign);
        EXPECT_DOUBLE_EQ(camera.zoom, 13 + c.dZoom);
    }
}

TEST(MapViewReady, ReportedOnceAfterTheFirstLayout) {
    MapView view(nullptr, {{}, {}, {kHelsinki, 13, 0}});
    QSignalSpy ready(&view, &MapView::mapReady);
    view.resize(kSize);
    view.show();
    // Emitted after the first layout; the resize, hide and second show below must not emit it
    // again.
    ASSERT_TRUE(ready.wait());
    view.resize(500, 400);
    view.hide();
    view.show();
    QCoreApplication::processEvents();  // whatever the resize and the new show posted
    EXPECT_EQ(ready.count(), 1);
}

// A layer that owns the rectangle it paints.
class BoxLayer final : public MapLayer {
public:
    BoxLayer(QRect box, QColor colour) : mBox(box), mColour(colour) {}
    void paint(QPainter& painter, const MapViewport& viewport) override {
        painter.fillRect(mBox, mColour);
        paintedAtZoom = viewport.camera().zoom;
    }
    // Tested on the rounded point, so a fractional screen point is judged by the pixel it rounds
    // to.
    bool hitTest(QPointF screen, const MapViewport&) const override {
        return mBox.contains(screen.toPoint());
    }
    // Returns true for every tap it receives; the test expects a tap taken this way not to reach
    // tapped.
    bool tap(QPointF, const MapViewport&) override {
        ++taps;
        return true;
    }
    int taps = 0;
    double paintedAtZoom = -1;

private:
    QRect mBox;
    QColor mColour;
};

TEST_F(MapViewTest, LayersPaintInOrderAndTakeTapsBeforeTheMap) {
    BoxLayer bottom(QRect(50, 50, 100, 100), Qt::red);
    BoxLayer top(QRect(100, 100, 100, 100), Qt::blue);
    // Listed bottom first: the later layer paints over the earlier one and is asked first about
    // taps, so the overlap from 100 to 150 shows blue and its taps go to top.
    view.setLayers({&bottom, &top});

    // Under a bar, as in the application.
    testing::MapWindow window(view, kSize);
    ASSERT_TRUE(window.exposed);
    const QImage image = window.shown();
    EXPECT_EQ(image.pixel(60, 60), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(120, 120), QColor(Qt::blue).rgb());
    // No layer covers (300, 250) and the offline map draws no tiles, so the bare background colour
    // shows there.
    EXPECT_EQ(image.pixel(300, 250), MapView::kBackground);
    // The layer is painted with the viewport's camera, here at zoom 13.
    EXPECT_EQ(top.paintedAtZoom, 13);

    QSignalSpy taps(&view, &MapView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 120));  // both: the top one takes it
    settle();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(60, 60));
    settle();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 250));
    settle();
    EXPECT_EQ(top.taps, 1);
    EXPECT_EQ(bottom.taps, 1);
    // Only the click outside both boxes reaches the view's own tap report.
    EXPECT_EQ(taps.count(), 1);
}

TEST(Pinch, EachPartStartsPastItsThreshold) {
    struct Case {
        const char* name;
        QPointF first;
        QPointF second;
        bool zooms;
        bool rotates;
        bool moves;
    };
    // The fingers start at (150, 150) and (250, 150).
    const Case cases[] = {
        {"small_spread", {130, 150}, {270, 150}, false, false, false},
        {"spread_past_half", {120, 150}, {280, 150}, true, false, false},
        {"small_turn", {150.76, 141.32}, {249.24, 158.68}, false, false, false},
        {"turn_past_twenty", {153.32, 132.08}, {246.68, 167.92}, false, true, false},
        {"small_move", {150, 180}, {250, 180}, false, false, false},
        {"move_past_forty", {150, 195}, {250, 195}, false, false, true},
    };
    // Spreads widen the 100 px gap to 140 and 160 px; turns keep 100 px but tilt the line about 10
    // and 21 degrees; moves shift the midpoint 30 and 45 px, on either side of forty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapController controller({kHelsinki, 13, 0});
        controller.setViewportSize(QSizeF(400, 300));
        Pinch pinch(controller);
        pinch.begin({150, 150}, {250, 150});
        // Past the threshold in small steps, as fingers go.
        for (int step = 1; step <= 10; ++step) {
            // Ten equal steps from the start positions to the case's, so each update moves little
            // and the threshold is crossed partway through.
            const double t = step / 10.0;
            pinch.update(QPointF(150, 150) + (c.first - QPointF(150, 150)) * t,
                         QPointF(250, 150) + (c.second - QPointF(250, 150)) * t);
        }
        const Camera& camera = controller.camera();
        EXPECT_EQ(camera.zoom != 13, c.zooms);
        EXPECT_EQ(camera.bearingDegrees != 0, c.rotates);
        if (!c.zooms && !c.rotates) {
            // The centre is judged only when neither zoom nor rotation started.
            EXPECT_EQ(camera.centre != kHelsinki, c.moves);
        }
    }
}

TEST(MapController, FitsABoxAnimated) {
    MapController controller({kHelsinki, 5, 0});
    controller.setViewportSize(QSizeF(400, 300));
    const LatLngBounds box{60.10, 24.80, 60.25, 25.10};
    QSignalSpy changes(&controller, &MapController::cameraChanged);
    // Animated over 500 ms towards the camera that fits the box inside a 50 px inset, with zoom
    // capped at 15.
    controller.fitBounds(box, {.insetPx = 50, .maxZoom = 15}, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isAnimating(); }, 5000));
    EXPECT_GT(changes.count(), 1) << "moved in steps";
    const auto expected =
        cameraFittingBounds(box, QSizeF(400, 300), {.insetPx = 50, .maxZoom = 15});
    // It ends exactly on the camera that the static fit computes for the same box, size and
    // options.
    EXPECT_DOUBLE_EQ(controller.camera().zoom, expected->zoom);
    expectNear(controller.camera().centre, expected->centre, 1e-9);
}

TEST(MapController, IgnoresCamerasThatAreNotFinite) {
    MapController controller({kHelsinki, 13, 0});
    // Each call carries a NaN or infinite value; the camera stays as built, so even moveTo's
    // finite centre is not taken.
    controller.setCamera({{std::nan(""), 24}, 13, 0});
    controller.moveTo({60, 24}, std::nan(""));
    controller.rotateTo(std::numeric_limits<double>::infinity());
    EXPECT_EQ(controller.camera(), (Camera{kHelsinki, 13, 0}));
}

}  // namespace
}  // namespace mapview
