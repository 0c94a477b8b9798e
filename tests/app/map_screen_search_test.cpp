// The map screen's side of the place search: the search box over the body, and the move of the
// map to a chosen place at the next build.

#include <gtest/gtest.h>

#include "mapview/map_controller.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/ui/dynamicList.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "app/ui/pelias_search.h"
#include "routing_services/src/pelias_parser.h"
#include "tests/app/screen_test_support.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// A place as the geocoder answers it: [longitude, latitude].
PeliasDataFeature placeAt(double lon, double lat) {
    const Json answer = {
        {"features",
         {{{"geometry", {{"coordinates", {lon, lat}}}}, {"properties", {{"label", "Paikka"}}}}}}};
    return parsePeliasAnswer(answer.dump()).places.at(0);
}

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
    screen->moveMapCentre = [&](const GeoPosition& centre) { centres.push_back(centre); };
    TraceCapture capture;
    screen->pelias_item_selected(placeAt(24.9, 60.2));
    EXPECT_EQ(screen->selectedPoint(), (GeoPosition{60.2, 24.9}));
    settle();
    screen->updateUI([] {});  // a later build moves nothing
    settle();
    capture.finish();

    ASSERT_EQ(centres.size(), 1u);
    EXPECT_EQ(centres[0].latitude, 60.2);
    EXPECT_EQ(centres[0].longitude, 24.9);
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
    ASSERT_NE(body, screen);
    EXPECT_EQ(search->geometry().topLeft(), QPoint(0, 0));
    EXPECT_LE(search->width(), thePeliasSearchWidget::kMaxWidth);
    EXPECT_LT(search->height(), body->height());
    EXPECT_TRUE(body->layout() == nullptr || body->layout()->indexOf(search) < 0);
    // The body is the screen's, below the app bar.
    EXPECT_EQ(body->parentWidget(), screen);
    EXPECT_GT(body->y(), 0);
}

// Both buttons lie above the search box, whole and free to press, at every window size: the
// suggestion list, which takes the body's height while searching, stays under them.
TEST_F(MapScreenSearch, ButtonsStayAboveTheSuggestionsAtEveryWindowSize) {
    thePeliasSearchWidget* search = screen->searchWidget();
    for (const QSize size :
         {QSize(1200, 900), QSize(800, 600), QSize(480, 640), QSize(320, 480), QSize(150, 400)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        TraceCapture quiet;
        app.window()->resize(size);
        settle();
        search->field()->clear();
        QTest::keyClicks(search->field(), "hel");
        settle();
        ASSERT_TRUE(search->list()->isVisible());
        QWidget* body = search->parentWidget();
        ASSERT_GE(search->geometry().bottom(), body->rect().bottom());
        for (QPushButton* button : {screen->resetRotateButton(), screen->noticeButton()}) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(button->isEnabled());
            EXPECT_TRUE(body->rect().contains(button->geometry()));
            // What a press in its middle lands on.
            const QPoint middle = button->mapTo(app.window(), button->rect().center());
            EXPECT_EQ(app.window()->childAt(middle), button);
        }
    }
}

}  // namespace
