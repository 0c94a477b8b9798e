// The map screen's side of the place search: the search box over the body, and the move of the
// map to a chosen place at the next build.

#include <gtest/gtest.h>

#include "mapview/map_controller.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>

#include "app/ui/dynamicList.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "app/ui/pelias_search.h"
#include "mapview/map_view.h"
#include "mapview/tile_cover.h"
#include "routing_services/src/pelias_parser.h"
#include "tests/app/ui/screen_test_support.h"
#include "tests/mapview/tile_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/pelias_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// A place as the geocoder answers it: [longitude, latitude].
PeliasDataFeature placeAt(double lon, double lat) {
    // The answer lists coordinates as [lon, lat], as the geocoder sends them. parsePeliasAnswer
    // turns it into a feature, and at(0) throws if no place was parsed.
    const Json answer = {
        {"features",
         {{{"geometry", {{"coordinates", {lon, lat}}}}, {"properties", {{"label", "Paikka"}}}}}}};
    return parsePeliasAnswer(answer.dump()).places.at(0);
}

// Only build and "Pelias: " lines are kept. Search box traces are dropped, so the expected
// sequence does not depend on them.
Messages withoutSearchBoxLines(const Messages& messages) {
    Messages kept;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(kept),
                 [](const std::string& m) {
                     return m.starts_with("[Main/build]") || m.starts_with("Pelias: ");
                 });
    return kept;
}

class MapScreenSearch : public testing::Test {
protected:
    // `app` is built before this body runs. The window is shown and settled before topScreen reads
    // the top screen, with traces from start-up kept out of the tests.
    MapScreenSearch() {
        TraceCapture quiet;
        app.window()->resize(1000, 700);
        app.window()->show();
        settle();
        screen = topScreen(app);
    }

    MyApp app;
    IlmatieteenlaitosKartta* screen = nullptr;
};

TEST_F(MapScreenSearch, ChosenPlaceBecomesTheCentreAtTheNextBuild) {
    std::vector<GeoPosition> centres;
    // The hook only records each centre it is handed, so the test can count moves.
    screen->moveMapCentre = [&](const GeoPosition& centre) { centres.push_back(centre); };
    TraceCapture capture;
    // placeAt(24.9, 60.2) gives longitude 24.9 and latitude 60.2. The selected point reads
    // latitude first: {60.2, 24.9}.
    screen->pelias_item_selected(placeAt(24.9, 60.2));
    EXPECT_EQ(screen->selectedPoint(), (GeoPosition{60.2, 24.9}));
    settle();
    // The second build traces no "Point selected..." line and moves nothing, which leaves exactly
    // one recorded centre.
    screen->updateUI([] {});  // a later build moves nothing
    settle();
    capture.finish();

    ASSERT_EQ(centres.size(), 1u);
    EXPECT_EQ(centres[0].latitude, 60.2);
    EXPECT_EQ(centres[0].longitude, 24.9);
    // The build that used the selected point also cleared it.
    EXPECT_FALSE(screen->selectedPoint().has_value());
    EXPECT_EQ(withoutSearchBoxLines(capture.messages()),
              (Messages{"Pelias: Select (60.2, 24.9) ", "[Main/build] Starting...",
                        "[Main/build] Layers done...", "[Main/build] Point selected...",
                        "[Main/build] Creating map...", "[Main/build] Starting...",
                        "[Main/build] Layers done...", "[Main/build] Creating map..."}));
}

// The screen's own map takes the chosen place as its centre; zoom and rotation stay.
TEST_F(MapScreenSearch, ChosenPlaceMovesTheMapKeepingZoomAndRotation) {
    mapview::MapController* controller = screen->mapController();
    ASSERT_NE(controller, nullptr);
    mapview::Camera before = controller->camera();
    // A zoom of 9.5 and a bearing of 30 are set first, so the test can see that choosing a place
    // leaves them as they were.
    before.zoom = 9.5;
    before.bearingDegrees = 30;
    controller->setCamera(before);
    TraceCapture quiet;
    screen->pelias_item_selected(placeAt(25, 61));
    settle();
    quiet.finish();
    const mapview::Camera after = controller->camera();
    EXPECT_DOUBLE_EQ(after.centre.latitude, 61.0);
    EXPECT_DOUBLE_EQ(after.centre.longitude, 25.0);
    EXPECT_EQ(after.zoom, 9.5);
    EXPECT_EQ(after.bearingDegrees, 30);
    EXPECT_FALSE(screen->selectedPoint().has_value());
}

TEST_F(MapScreenSearch, SearchBoxLiesOverTheBodyAtTheTopLeft) {
    thePeliasSearchWidget* search = screen->searchWidget();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    QWidget* body = search->parentWidget();
    // The search box sits in a body widget, not in the screen itself.
    ASSERT_NE(body, screen);
    EXPECT_EQ(search->geometry().topLeft(), QPoint(0, 0));
    EXPECT_LE(search->width(), thePeliasSearchWidget::kMaxWidth);
    EXPECT_LT(search->height(), body->height());
    // With no layout, or one that does not hold the box, the box floats over the body at (0, 0)
    // rather than taking a slot in it.
    EXPECT_TRUE(body->layout() == nullptr || body->layout()->indexOf(search) < 0);
    // The body is the screen's, below the app bar.
    EXPECT_EQ(body->parentWidget(), screen);
    EXPECT_GT(body->y(), 0);
}

// Both buttons lie above the search box, whole and free to press, at every window size: the
// suggestion list, which takes the body's height while searching, stays under them.
TEST_F(MapScreenSearch, ButtonsStayAboveTheSuggestionsAtEveryWindowSize) {
    thePeliasSearchWidget* search = screen->searchWidget();
    // The sizes run from a wide desktop window down to 150 wide, where the box and the buttons
    // compete most for room.
    for (const QSize size :
         {QSize(1200, 900), QSize(800, 600), QSize(480, 640), QSize(320, 480), QSize(150, 400)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        TraceCapture quiet;
        app.window()->resize(size);
        settle();
        // The field is cleared at each size, so typing "hel" starts a fresh search and opens the
        // list again.
        search->field()->clear();
        QTest::keyClicks(search->field(), "hel");
        settle();
        ASSERT_TRUE(search->list()->isVisible());
        QWidget* body = search->parentWidget();
        // The box reaches the body's bottom: its list takes the body's full height.
        ASSERT_GE(search->geometry().bottom(), body->rect().bottom());
        for (QPushButton* button : {screen->resetRotateButton(), screen->noticeButton()}) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(button->isEnabled());
            EXPECT_TRUE(body->rect().contains(button->geometry()));
            // What a press in its middle lands on.
            const QPoint middle = button->mapTo(app.window(), button->rect().center());
            // childAt at the button's middle must return the button itself, so no part of the
            // search box lies over it there.
            EXPECT_EQ(app.window()->childAt(middle), button);
        }
    }
}

// What the window shows: the pixels of its backing store, as the map and the widgets over it
// last repainted them.
QImage shownOnScreen(QWidget* window) {
    // The backing store is read and converted to RGB32, so it can be compared pixel for pixel with
    // a grab converted the same way.
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The map keeps repainting under the search box and its suggestions: after a pan, what the
// window shows under the list is what a picture of the whole window drawn afresh shows.
TEST(MapScreenSearchOverTheMap, MapRepaintsUnderTheSuggestions) {
    (void)peliasTestServer([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        // Two places answer every query, so typing "Kuo" can yield the two cards the wait below
        // asks for.
        const Json answer = {{"type", "FeatureCollection"},
                             {"features",
                              {{{"type", "Feature"},
                                {"geometry", {{"type", "Point"}, {"coordinates", {27.68, 62.89}}}},
                                {"properties", {{"label", "Kuopio"}}}},
                               {{"type", "Feature"},
                                {"geometry", {{"type", "Point"}, {"coordinates", {28.0, 62.0}}}},
                                {"properties", {{"label", "Kuortane"}}}}}}};
        responder.write(QByteArray::fromStdString(answer.dump()), "application/json");
    });
    TraceCapture quiet;
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    QApplication::setActiveWindow(app.window());
    settle();
    quiet.finish();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    mapview::MapView* map = screen->mapView();
    // With no fade-in, a tile is drawn in full at once and not partway through a fade that would
    // differ between the two pictures.
    map->tileLayer().setFadeInMs(0);
    const mapview::Camera start = screen->mapController()->camera();
    // The memory cache is filled around the start centre and a centre shifted by 0.03 latitude and
    // 0.02 longitude. The pans below stay between them, at +0.005/+0.01 and then +0.017/+0.006 in
    // total.
    for (const QPointF shift : {QPointF(0, 0), QPointF(0.02, 0.03)}) {
        const mapview::Camera at{
            {start.centre.latitude + shift.y(), start.centre.longitude + shift.x()}, start.zoom, 0};
        for (const mapview::TileId& id :
             mapview::tileCover(mapview::MapViewport(at, QSizeF(map->size())), 13, 2))
            map->tileLayer().memoryCache().insert(id.wrapped(),
                                                  mapview::testing::detailedTile(id.wrapped()));
    }
    map->update();

    thePeliasSearchWidget* search = screen->searchWidget();
    search->field()->setFocus();
    QTest::keyClicks(search->field(), "Kuo");
    // Results arrive from the test server through events, so the wait runs until the list shows at
    // least both cards.
    ASSERT_TRUE(runEventsUntil(
        [&] { return search->list()->isVisible() && search->list()->cards().size() >= 2; }));
    settle();
    DynamicList* list = search->list();
    // The list's area in window coordinates. It must be over 200 high for the comparison to cover
    // a real stretch of map.
    const QRect underTheList(list->mapTo(app.window(), QPoint(0, 0)), list->size());
    ASSERT_GT(underTheList.height(), 200);

    for (const QPointF pan : {QPointF(0.01, 0.005), QPointF(-0.004, 0.012)}) {
        mapview::Camera moved = screen->mapController()->camera();
        moved.centre.latitude += pan.y();
        moved.centre.longitude += pan.x();
        // Each pan moves only the centre, and settle lets the map and the list over it repaint.
        screen->mapController()->setCamera(moved);
        settle();
        const QImage shown = shownOnScreen(app.window()).copy(underTheList);
        // grab() paints the whole window afresh. Any pixel differing from the backing store under
        // the list shows that the map was not repainted there.
        const QImage afresh =
            app.window()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(underTheList);
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != afresh.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << "of " << shown.width() * shown.height();
    }
}

}  // namespace
