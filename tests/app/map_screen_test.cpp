// The map screen against a real HTTPS information and tile server on loopback: polling, applying
// answers, the map, the buttons, the nearest-weather panel, and a second screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/camera_picture.h"
#include "app/dialog_overlay.h"
#include "app/main.h"
#include "app/navigator.h"
#include "app/picture_cache.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "tests/app/screen_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Builds one 256 by 256 PNG in memory, filled with a single colour. The tile handler serves these
// same bytes for every /tiles/ path, so each tile request the map makes gets an answer it can
// decode.
QByteArray pngTile() {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(170, 211, 223));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

// Reads the fixture JPEG that the handler serves for every station picture path except the two
// special ones, "missing" and "notimage".
QByteArray cameraJpeg() {
    QFile file(QString(KELIVISIO_FIXTURES) + "/weathercam-image-704x576-tie2-karkkila.jpg");
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Two stations and two camera stations around Helsinki and Tampere.
const std::string kFeed = R"({
  "stations": {
    "Helsinki Kumpula": {"location": [24.96, 60.2], "Air temperature": {"value": -3.3, "units": "degC"}},
    "Tampere Härmälä": {"location": [23.75, 61.47], "Wind speed": {"value": 4.1, "units": "m/s"}}
  },
  "cameras": [
    {"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
     "properties": {"name": "vt1_Helsinki", "presets": [{"id": "C0100"}, {"id": "C0101"}]}},
    {"id": "C02", "geometry": {"coordinates": [23.7, 61.5]},
     "properties": {"name": "vt3_Tampere", "presets": [{"id": "C0200"}]}}
  ]
})";

// One server for the whole program: the settings that point at it are read once.
struct Server {
    // The answer to /weather/info/full is kept as a replaceable function, so a test can change
    // what the feed says while the server keeps running. SetUp puts the kFeed answer back before
    // each test.
    std::function<void(QHttpServerResponder&)> feed = [](QHttpServerResponder& responder) {
        responder.write(QByteArray::fromStdString(kFeed), "application/json");
    };
    // Stays null until SetUpTestSuite creates it. A later suite setup checks this to find out
    // whether the server already runs.
    std::unique_ptr<HttpsTestServer> https;

    // Counts the requests recorded so far whose path starts with prefix. The server lives across
    // every test and its record only grows, so tests take a count before an action and compare it
    // with the count after.
    int count(const QString& prefix) const {
        return static_cast<int>(std::count_if(
            https->requests().begin(), https->requests().end(),
            [&](const auto& request) { return request.url.path().startsWith(prefix); }));
    }
};

// A function-local static, built on the first call and shared by every test. The handler calls
// server() each time instead of capturing an instance, so it always reads the current feed.
Server& server() {
    static Server instance;
    return instance;
}

class MapScreen : public testing::Test {
protected:
    // Runs once per suite. MapScreenAnswers derives from MapScreen and so runs it again; the early
    // return stops a second server from starting and the environment from being rewritten.
    static void SetUpTestSuite() {
        Server& s = server();
        if (s.https)
            return;
        // Static locals, so the capture-less handler lambda can use them. The tile is encoded once
        // and the fixture is read once.
        static const QByteArray tile = pngTile();
        static const QByteArray jpeg = cameraJpeg();
        s.https = std::make_unique<HttpsTestServer>(
            [](const QHttpServerRequest& request, QHttpServerResponder& responder) {
                // Station pictures are routed by their last segment. "missing" answers 404 and
                // "notimage" answers HTML, which gives the picture test one failure of each kind.
                const QString path = request.url().path();
                if (path == "/weather/info/full") {
                    server().feed(responder);
                } else if (path.startsWith("/tiles/")) {
                    responder.write(tile, "image/png");
                } else if (path == "/weather/info/station/missing") {
                    responder.write(QHttpServerResponder::StatusCode::NotFound);
                } else if (path == "/weather/info/station/notimage") {
                    responder.write(QByteArray("<html>no</html>"), "text/html");
                } else if (path.startsWith("/weather/info/station/")) {
                    responder.write(jpeg, "image/jpeg");
                } else {
                    responder.write(QHttpServerResponder::StatusCode::NotFound);
                }
            });
        // Runs before any test builds a MyApp, so the settings read once already point at this
        // server and trust its certificate.
        trustTestCa();
        qputenv("KELIVISIO_INFO_API_URL", s.https->url().toUtf8());
        qputenv("KELIVISIO_TILE_URL", s.https->url("/tiles").toUtf8());
    }

    // SecondScreenPollsOnItsOwn replaces the feed, so it is put back here. Clearing the shared
    // picture cache makes pictures come from the server again, which keeps the request counts
    // meaningful.
    void SetUp() override {
        server().feed = [](QHttpServerResponder& responder) {
            responder.write(QByteArray::fromStdString(kFeed), "application/json");
        };
        PictureCache::shared().clear();
    }

    // Checks for an exact match of a whole line, not a prefix.
    static bool contains(const Messages& messages, const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    // Returns messages.size() when the text is absent. Callers treat that value as "missing".
    static std::ptrdiff_t indexOf(const Messages& messages, const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) - messages.begin();
    }
};

TEST_F(MapScreen, PollsBeforeTheFirstBuildAndAppliesTheAnswer) {
    TraceCapture capture;
    MyApp app;
    app.window()->resize(1280, 800);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    // kFeed has two stations, so this waits until the first polled answer has been applied.
    ASSERT_TRUE(runEventsUntil([&] { return screen->weatherStations()->entries().size() == 2; }));
    QApplication::processEvents();
    capture.finish();

    const Messages messages = capture.messages();
    // In the order of the poller's trace table; the first request still goes out before the
    // first build.
    const std::vector<std::string> order = {
        "Starting background polling of information",
        "Started background polling of information",
        "[BG Fetching] at top of while ...",
        "[BG Fetching] Fetching https://",
        "[Main/build] Starting...",
    };
    // Gives the index of the first message that starts with head, or messages.size() if there is
    // none.
    const auto firstStarting = [&](const std::string& head) {
        return std::find_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.starts_with(head); }) -
               messages.begin();
    };
    // Each head must be present. Its first occurrence must also come strictly after the first
    // occurrence of the head before it.
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(firstStarting(order[i]), std::ptrdiff_t(messages.size())) << order[i];
        if (i > 0) {
            EXPECT_LT(firstStarting(order[i - 1]), firstStarting(order[i])) << order[i];
        }
    }
    EXPECT_TRUE(contains(messages, "Updated UI: Data changed."));
    EXPECT_EQ(screen->cameraStations()->entries().size(), 2u);
    // The nearest-weather pair shares the screen's current station set; it is the same pointer,
    // not a copy.
    EXPECT_EQ(screen->saatiedot()->weatherStations(), screen->weatherStations());
    // The change step names the function that applied the answer.
    const auto callers = capture.callers();
    EXPECT_TRUE(std::any_of(callers.begin(), callers.end(), [](const std::string& caller) {
        return caller.starts_with("app/main.cpp ") &&
               caller.ends_with(" in IlmatieteenlaitosKartta.updateRawMap.<fn>");
    }));
}

// The three flags are checked as pointer changes: replaced means the screen now holds a different
// object than before the answer.
struct AnswerCase {
    std::string name;
    std::string answer;
    bool stationsReplaced;
    bool camerasReplaced;
    bool redrawn;
    // An empty fragment means no line may start with "Error: ".
    std::string errorFragment;  // of an "Error: " line, when one is expected
};

class MapScreenAnswers : public MapScreen, public testing::WithParamInterface<AnswerCase> {};

// kFeed is applied first, quietly, so every case starts from known stations and cameras. The
// pointers taken afterwards let the test see which member the answer replaced.
TEST_P(MapScreenAnswers, EachMemberOnItsOwn) {
    MyApp app;
    IlmatieteenlaitosKartta* screen = topScreen(app);
    {
        TraceCapture quiet;
        screen->updateRawMap(Json::parse(kFeed));
        QApplication::processEvents();
    }
    const auto stations = screen->weatherStations();
    const auto cameras = screen->cameraStations();
    const auto pair = screen->saatiedot();

    TraceCapture capture;
    screen->updateRawMap(Json::parse(GetParam().answer));
    QApplication::processEvents();
    QApplication::processEvents();
    capture.finish();
    const Messages messages = capture.messages();
    // If the pointer is the same, the old set was kept, either because the answer lacked that
    // member or because it was rejected.
    EXPECT_EQ(screen->weatherStations() != stations, GetParam().stationsReplaced);
    EXPECT_EQ(screen->cameraStations() != cameras, GetParam().camerasReplaced);
    EXPECT_EQ(screen->saatiedot() != pair, GetParam().redrawn);
    EXPECT_EQ(contains(messages, "Updated UI: Data changed."), GetParam().redrawn);
    const bool errorWritten = std::any_of(messages.begin(), messages.end(),
                                          [](const auto& m) { return m.starts_with("Error: "); });
    EXPECT_EQ(errorWritten, !GetParam().errorFragment.empty());
    // Only the first "Error: " line is checked for the fragment.
    if (errorWritten) {
        const auto error = std::find_if(messages.begin(), messages.end(),
                                        [](const auto& m) { return m.starts_with("Error: "); });
        EXPECT_NE(error->find(GetParam().errorFragment), std::string::npos) << *error;
    }
}

// For example, BadCamerasKeepOldCameras replaces the stations but keeps the old cameras, and its
// error names element 0. Empty still redraws while replacing nothing. NotAnObject changes nothing,
// does not redraw and writes no error.
INSTANTIATE_TEST_SUITE_P(
    Answers, MapScreenAnswers,
    testing::ValuesIn(std::vector<AnswerCase>{
        {"Empty", "{}", false, false, true, ""},
        {"StationsOnly", R"({"stations": {"X": {"location": [25, 60]}}})", true, false, true, ""},
        {"StationsAsSingleQuotedText",
         R"({"stations": "{'X': {'location': [25, 60], 'ok': True, 'gone': None}}"})", true, false,
         true, ""},
        {"BadCamerasKeepOldCameras",
         R"({"stations": {"X": {"location": [25, 60]}}, "cameras": [{"id": 7}]})", true, false,
         true, "camera element 0"},
        {"CamerasNotAnArray", R"({"cameras": {"a": 1}})", false, false, true, "\"cameras\" is"},
        {"StationsTextNotJson", R"({"stations": "{'X': ", "cameras": []})", false, true, true,
         "stations"},
        {"StationWithoutLocation", R"({"stations": {"X": {}}, "cameras": []})", false, true, true,
         "station \"X\""},
        {"NotAnObject", "[1, 2]", false, false, false, ""},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(MapScreen, MapShowsTilesAndReportsReadyOnce) {
    // Taken before the app starts, because earlier tests have already fetched tiles from the
    // shared server.
    const int tilesBefore = server().count("/tiles/");
    TraceCapture capture;
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    const mapview::Camera camera = screen->mapController()->camera();
    EXPECT_EQ(camera.centre, (mapview::LatLng{60.1695, 24.9354}));
    EXPECT_EQ(camera.zoom, 13);
    EXPECT_EQ(camera.bearingDegrees, 0);
    // Waits for at least six new tile requests. The extra build after that must not report the map
    // as ready a second time.
    ASSERT_TRUE(runEventsUntil([&] { return server().count("/tiles/") >= tilesBefore + 6; }));
    screen->updateUI([] {});
    QApplication::processEvents();
    capture.finish();

    const Messages messages = capture.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Map ready..........."), 1);
    // The newest request is a tile at the camera's zoom of 13, sent with the map view's user
    // agent.
    const auto& request = server().https->requests().back();
    EXPECT_TRUE(request.url.path().startsWith("/tiles/13/"));
    EXPECT_TRUE(request.header("user-agent").startsWith("kelivisio-mapview/"));
}

TEST_F(MapScreen, ResetRotateAndRebuildsKeepTheCamera) {
    TraceCapture quiet;
    MyApp app;
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    mapview::MapController* controller = screen->mapController();
    // The camera is written as centre, zoom and bearing. The rebuild below has to leave all three
    // unchanged.
    controller->setCamera({{61.0, 25.5}, 9.25, 40});
    screen->updateUI([] {});
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(controller->camera(), (mapview::Camera{{61.0, 25.5}, 9.25, 40}));

    EXPECT_EQ(screen->resetRotateButton()->text(), "Reset rotate");
    // Only the bearing goes back to 0. With {61.0, 25.5}, 9.25 and 40, the result is {61.0, 25.5},
    // 9.25 and 0.
    QTest::mouseClick(screen->resetRotateButton(), Qt::LeftButton);
    EXPECT_EQ(controller->camera(), (mapview::Camera{{61.0, 25.5}, 9.25, 0}));
    EXPECT_EQ(screen->noticeButton()->text(), QString::fromUtf8("© OpenStreetMap contributors"));
}

TEST_F(MapScreen, TapShowsTheNearestStationsInADialog) {
    MyApp app;
    app.window()->resize(1200, 900);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    {
        TraceCapture quiet;
        // The tap picks the nearest camera as well, so the test waits until the camera stations
        // have arrived too.
        ASSERT_TRUE(
            runEventsUntil([&] { return screen->cameraStations()->entries().size() == 2; }));
        QApplication::processEvents();
    }
    const int picturesBefore = server().count("/weather/info/station/");

    TraceCapture capture;
    // At latitude 61.4 and longitude 23.8, Tampere Härmälä at [23.75, 61.47] is nearer than
    // Kumpula at [24.96, 60.2]. The same holds for vt3_Tampere over vt1_Helsinki, so both chosen
    // names are Tampere ones.
    screen->onMapTapped({61.4, 23.8});
    QApplication::processEvents();
    capture.finish();
    const Messages messages = capture.messages();
    const std::vector<std::string> order = {
        "[Main/build] Tapped on map at (61.4, 23.8) ...",
        "[Säätieto/createWidgetWithNearest] At start...",
        "Finally: selected Tampere Härmälä as nearest Ilmatieteenlaitos measurement station",
        "Finally: selected vt3_Tampere as nearest TrafiCOM web cam station",
        "[Säätieto/createWidgetWithNearest] Got widgets near (61.4, 23.8) ...",
        "[SaatietoWidget/constructor] Start ...",
        "[SaatietoWidget/constructor] Ilmatieteenlaitos station: Tampere Härmälä",
        "[SaatietoWidget/constructor] TrafiCOM station: vt3_Tampere",
        "[Säätieto/createWidgetWithNearest] ends ...",
        "[Main/build] Got saatiedot widget...",
        "[Main/build] Showing saatiedot widget...",
        "[Säätieto/build] Starting...",
        "[Säätieto/build] Got widgets...",
        "[Säätieto/build] Addin trafi widget to scroller ..",
        "[Säätieto/build] ends...",
    };
    // Starting at -1 lets the first line sit at index 0. Each later line must come strictly after
    // the one before it.
    std::ptrdiff_t last = -1;
    for (const std::string& line : order) {
        const std::ptrdiff_t at = indexOf(messages, line);
        ASSERT_LT(at, static_cast<std::ptrdiff_t>(messages.size())) << "missing: " << line;
        EXPECT_GT(at, last) << line;
        last = at;
    }

    Navigator* navigator = app.navigator();
    ASSERT_EQ(navigator->dialogs().size(), 1u);
    DialogOverlay* dialog = navigator->dialogs().back();
    EXPECT_EQ(dialog->findChild<QLabel*>("heading")->text(), "Tampere Härmälä");
    EXPECT_EQ(dialog->findChild<QLabel*>("cameraStationName")->text(), "vt3_Tampere");
    EXPECT_NE(dialog->findChild<QScrollArea*>("cameraPartScroller"), nullptr);
    // The shown picture is fetched, one request per preset.
    ASSERT_TRUE(runEventsUntil([&] {
        auto* picture = dialog->findChild<CameraPicture*>();
        return picture != nullptr && picture->state() == CameraPicture::State::loaded;
    }));
    // vt3_Tampere has one preset, C0200, so exactly one picture request is expected.
    EXPECT_EQ(server().count("/weather/info/station/"), picturesBefore + 1);

    // A narrow window rebuilds the panel as one scroll view.
    TraceCapture resize;
    // Both the window and the navigator are resized so that the dialog rebuilds its panel at the
    // narrow width.
    app.window()->resize(700, 900);
    navigator->resize(700, 900);
    QApplication::processEvents();
    resize.finish();
    EXPECT_TRUE(contains(resize.messages(), "Adding whole sää widget to scroller..."));
    // Read again after the rebuild instead of keeping the earlier pointer.
    dialog = navigator->dialogs().back();
    EXPECT_NE(dialog->findChild<QWidget*>("saatietoMobileBox"), nullptr);
    EXPECT_EQ(dialog->findChild<QScrollArea*>("cameraPartScroller"), nullptr);

    QTest::mouseClick(dialog->findChild<QPushButton*>("closeDialog"), Qt::LeftButton);
    EXPECT_TRUE(navigator->dialogs().empty());
}

TEST_F(MapScreen, PicturesLoadOnlyWhenShownAndFailuresLeaveEmptyFrames) {
    QWidget context;
    context.resize(1200, 900);
    Json cameras = Json::array();
    // The 300 cameras have two presets each. None of them is shown, so none of their pictures
    // should be fetched.
    for (int i = 0; i < 300; ++i) {
        cameras.push_back({{"id", "C" + std::to_string(i)},
                           {"geometry", {{"coordinates", {25.0 + i * 0.01, 62.0}}}},
                           {"properties",
                            {{"name", "camera " + std::to_string(i)},
                             {"presets", {{{"id", "ok"}}, {{"id", "missing"}}}}}}});
    }
    // The "mixed" camera's five presets give one good picture, a 404, an HTML answer, an id that
    // needs encoding, and one preset without a text id.
    cameras.push_back({{"id", "X"},
                       {"geometry", {{"coordinates", {25.0, 61.0}}}},
                       {"properties",
                        {{"name", "mixed"},
                         {"presets",
                          {{{"id", "good"}},
                           {{"id", "missing"}},
                           {{"id", "notimage"}},
                           {{"id", "a/b?c"}},
                           {{"nope", 1}}}}}}});
    TraceCapture capture;
    const TraficomCameraData set(cameras);
    std::vector<View> views;
    const int before = server().count("/weather/info/station/");
    for (const auto& station : set.entries())
        views.push_back(station->generate_widget(&context, {600, 500}));
    QApplication::processEvents();
    EXPECT_EQ(server().count("/weather/info/station/"), before);  // making views fetches nothing

    // The last view belongs to "mixed", the last camera pushed. Calling it and showing the widget
    // is what starts its fetches.
    std::unique_ptr<QWidget> shown(views.back()());
    shown->show();
    ASSERT_TRUE(runEventsUntil([&] {
        const auto pictures = shown->findChildren<CameraPicture*>();
        // Four pictures, not five: the preset without a text id gets no picture, only the error
        // line checked below.
        return pictures.size() == 4 &&
               std::all_of(pictures.begin(), pictures.end(), [](CameraPicture* p) {
                   return p->state() == CameraPicture::State::loaded ||
                          p->state() == CameraPicture::State::failed;
               });
    }));
    capture.finish();
    std::vector<std::pair<std::string, CameraPicture::State>> states;
    for (CameraPicture* picture : shown->findChildren<CameraPicture*>()) {
        // Takes the address's last path segment. The id "a/b?c" is sent as a%2Fb%3Fc, so its slash
        // and question mark stay inside one segment instead of adding a path level and a query.
        states.emplace_back(picture->address().section('/', -1).toStdString(), picture->state());
    }
    using S = CameraPicture::State;
    EXPECT_EQ(states, (std::vector<std::pair<std::string, S>>{{"good", S::loaded},
                                                              {"missing", S::failed},
                                                              {"notimage", S::failed},
                                                              {"a%2Fb%3Fc", S::loaded}}));
    const auto& requests = server().https->requests();
    // FullyEncoded shows the path exactly as it was requested, with the escapes still in place.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& request) {
        return request.url.toString(QUrl::FullyEncoded).endsWith("/weather/info/station/a%2Fb%3Fc");
    }));
    const Messages messages = capture.messages();
    EXPECT_TRUE(contains(messages, "Preset: a/b?c"));
    EXPECT_TRUE(
        contains(messages, "Getting image from url: " + server().https->url().toStdString() +
                               "/weather/info/station/a%2Fb%3Fc"));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("Error: camera station mixed has a preset without a text id");
    }));
}

TEST_F(MapScreen, SecondScreenPollsOnItsOwn) {
    TraceCapture quiet;
    MyApp app;
    app.window()->show();
    IlmatieteenlaitosKartta* first = topScreen(app);
    ASSERT_TRUE(runEventsUntil([&] { return first->weatherStations()->entries().size() == 2; }));
    const auto firstStations = first->weatherStations();
    // Taken after the first screen's poll, so that later screen's fetch is counted on its own.
    const int feedsBefore = server().count("/weather/info/full");

    // A one-station answer tells the second screen's data apart from the two-station data of the
    // first screen.
    server().feed = [](QHttpServerResponder& responder) {
        responder.write(QByteArray(R"({"stations": {"Only": {"location": [25, 60]}}})"),
                        "application/json");
    };
    ASSERT_TRUE(app.navigator()->pushNamed("/home"));
    IlmatieteenlaitosKartta* second = topScreen(app);
    ASSERT_NE(second, first);
    ASSERT_TRUE(runEventsUntil([&] { return second->weatherStations()->entries().size() == 1; }));
    // Exactly one feed request during the wait means the first screen did not poll again while the
    // second fetched.
    EXPECT_EQ(server().count("/weather/info/full"), feedsBefore + 1);
    EXPECT_EQ(first->weatherStations(), firstStations);  // the first keeps its data and schedule
}

}  // namespace
