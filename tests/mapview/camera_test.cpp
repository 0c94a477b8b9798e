// The viewport's world <-> screen step with rotation, the cameras that gestures make, and
// fitting a box with an inset.

#include <gtest/gtest.h>

#include "mapview/camera.h"
#include "mapview/camera_fit.h"
#include "mapview/projection.h"

namespace mapview {
namespace {

constexpr LatLng kHelsinki{60.1695, 24.9354};
// An 800 by 600 screen, whose centre (400, 300) is where the camera's centre appears.
const QSizeF kScreen(800, 600);

// The default tolerance is in degrees.
void expectNear(LatLng actual, LatLng expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.latitude, expected.latitude, tolerance);
    EXPECT_NEAR(actual.longitude, expected.longitude, tolerance);
}

TEST(Camera, RotationTurnsTheMapClockwise) {
    // With the map turned 90 degrees clockwise, north points to the right of the screen.
    const MapViewport viewport({kHelsinki, 13, 90}, kScreen);
    // A point 0.01 degrees north of the centre, at zoom 13 and bearing 90, must lie more than 100
    // px right of the centre and level with it.
    const auto north = viewport.latLngToScreen({kHelsinki.latitude + 0.01, kHelsinki.longitude});
    ASSERT_TRUE(north);
    EXPECT_GT(north->x(), 400 + 100);
    EXPECT_NEAR(north->y(), 300, 1e-6);
}

TEST(Camera, ScreenRoundTripsUnderRotation) {
    for (const double bearing : {0.0, 30.0, -75.0, 180.0}) {
        SCOPED_TRACE(bearing);
        const MapViewport viewport({kHelsinki, 13.4, bearing}, kScreen);
        for (const QPointF screen : {QPointF(0, 0), QPointF(799, 17), QPointF(400, 300)}) {
            // latLngToScreen returns something that can be empty, so each result is checked before
            // use; the screen centre must always map back to the camera's centre.
            const auto back = viewport.latLngToScreen(viewport.screenToLatLng(screen));
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x(), screen.x(), 1e-6);
            EXPECT_NEAR(back->y(), screen.y(), 1e-6);
        }
        expectNear(viewport.screenToLatLng({400, 300}), kHelsinki);
    }
}

TEST(Camera, GestureCamerasKeepThePointUnderTheFinger) {
    const MapViewport viewport({kHelsinki, 13, 30}, kScreen);
    const QPointF finger(650, 120);
    const LatLng underFinger = viewport.screenToLatLng(finger);
    struct Case {
        const char* name;
        Camera camera;
        QPointF fingerAfter;
    };
    // Zoom and rotate must leave the place under the finger where it was, and pan must move it by
    // exactly the pan offset.
    const Case cases[] = {
        {"zoom", viewport.zoomedAboutScreen(finger, 14.7), finger},
        {"rotate", viewport.rotatedAboutScreen(finger, -40), finger},
        {"pan", viewport.pannedByScreen({-30, 55}), finger + QPointF(-30, 55)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = MapViewport(c.camera, kScreen).latLngToScreen(underFinger);
        ASSERT_TRUE(after);
        EXPECT_NEAR(after->x(), c.fingerAfter.x(), 1e-6);
        EXPECT_NEAR(after->y(), c.fingerAfter.y(), 1e-6);
    }
}

TEST(CameraFit, BoxFillsTheInsetViewport) {
    const LatLngBounds box{60.10, 24.80, 60.25, 25.10};
    for (const double bearing : {0.0, 30.0, 90.0}) {
        SCOPED_TRACE(bearing);
        // The box must fit 50 px inside each edge, so its screen extent may span at most 50..750
        // across and 50..550 down.
        const auto camera = cameraFittingBounds(
            box, kScreen, {.insetPx = 50, .maxZoom = 15, .bearingDegrees = bearing});
        ASSERT_TRUE(camera);
        const MapViewport viewport(*camera, kScreen);
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        // All four corners are projected, because under a bearing the box's screen extent is set
        // by a turned quadrilateral, not by two corners.
        for (const LatLng corner : {LatLng{box.north, box.west}, LatLng{box.north, box.east},
                                    LatLng{box.south, box.east}, LatLng{box.south, box.west}}) {
            const QPointF p = *viewport.latLngToScreen(corner);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        // Inside the inset on every side, and touching it on one axis.
        EXPECT_GE(left, 50 - 1e-6);
        EXPECT_LE(right, 750 + 1e-6);
        EXPECT_GE(top, 50 - 1e-6);
        EXPECT_LE(bottom, 550 + 1e-6);
        // Touching the inset on one axis shows the zoom is as large as fits, and equal margins on
        // both sides show the box is centred.
        EXPECT_TRUE(std::abs(left - 50) < 1e-6 || std::abs(top - 50) < 1e-6);
        EXPECT_NEAR(left - 50, 750 - right, 1e-6);
        EXPECT_NEAR(top - 50, 550 - bottom, 1e-6);
    }
}

TEST(CameraFit, ZoomStaysWithinLimits) {
    struct Case {
        const char* name;
        LatLngBounds box;
        QSizeF screen;
        double zoom;
    };
    const Case cases[] = {
        {"single_point", {60.2, 24.9, 60.2, 24.9}, kScreen, 15},
        {"world_on_a_small_screen", {-85, -180, 85, 180}, {300, 200}, 0},
        {"inset_wider_than_screen", {60.1, 24.8, 60.2, 24.9}, {80, 60}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto camera = cameraFittingBounds(c.box, c.screen, {.insetPx = 50, .maxZoom = 15});
        ASSERT_TRUE(camera);
        EXPECT_DOUBLE_EQ(camera->zoom, c.zoom);
    }
    // A NaN edge must give no camera at all.
    EXPECT_FALSE(cameraFittingBounds({std::nan(""), 24.9, 60.2, 24.9}, kScreen, {}));
}

}  // namespace
}  // namespace mapview
