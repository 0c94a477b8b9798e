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
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/camera_picture.h"
#include "app/ui/dialog_overlay.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "app/ui/picture_cache.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "tests/app/ui/screen_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Builds one 256x256 solid-colour image and encodes it as PNG in memory. The server sends these
// same bytes for every /tiles/ request, so each tile the map asks for decodes as a valid image.
QByteArray pngTile() {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(170, 211, 223));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

// Reads the camera picture fixture from the directory named by the KELIVISIO_FIXTURES macro. The
// server sends it for station picture paths.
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
    // The responder for /weather/info/full. It is a replaceable function, so a test can change
    // what the next poll gets without restarting the server. SetUp puts back this kFeed answer
    // before every test.
    std::function<void(QHttpServerResponder&)> feed = [](QHttpServerResponder& responder) {
        responder.write(QByteArray::fromStdString(kFeed), "application/json");
    };
    // Null until SetUpTestSuite creates it. SetUpTestSuite checks it as its "already started"
    // flag.
    std::unique_ptr<HttpsTestServer> https;

    // Counts the recorded requests whose path begins with prefix. The request log is kept for the
    // whole program across tests. Tests therefore take a count first and compare the difference
    // rather than absolute numbers.
    int count(const QString& prefix) const {
        return static_cast<int>(std::count_if(
            https->requests().begin(), https->requests().end(),
            [&](const auto& request) { return request.url.path().startsWith(prefix); }));
    }
};

// A function-local static, so it is built on first use and the same server is seen by every test
// and suite in the program.
Server& server() {
    static Server instance;
    return instance;
}

// Fixture shared by every screen test: it starts the loopback server once and resets the feed and
// picture cache before each test.
class MapScreen : public testing::Test {
protected:
    // Runs once per suite. MapScreenAnswers derives from this fixture and so is a second suite.
    // The early return keeps that suite from starting another server and re-pointing the
    // environment after the settings have already been read.
    static void SetUpTestSuite() {
        Server& s = server();
        if (s.https)
            return;
        // Static storage lets the capture-less handler lambda refer to these bytes. It also means
        // the tile and JPEG are each built only once.
        static const QByteArray tile = pngTile();
        static const QByteArray jpeg = cameraJpeg();
        s.https = std::make_unique<HttpsTestServer>(
            [](const QHttpServerRequest& request, QHttpServerResponder& responder) {
                // Routes by path. /weather/info/full goes through the current feed. Any /tiles/
                // path gets the PNG. /weather/info/station/notimage gets an HTML body with a
                // success status. Every other station path except /weather/info/station/missing
                // gets the JPEG. Everything else, including that missing path, gets 404.
                const QString path = request.url().path();
                if (path == "/weather/info/full") {
                    // Calls server().feed when each request arrives rather than copying it at
                    // start. This is why a test's replacement of feed affects the next poll.
                    server().feed(responder);
                } else if (path.startsWith("/tiles/")) {
                    responder.write(tile, "image/png");
                } else if (path == "/weather/info/station/notimage") {
                    responder.write(QByteArray("<html>no</html>"), "text/html");
                } else if (path.startsWith("/weather/info/station/") &&
                           path != "/weather/info/station/missing") {
                    responder.write(jpeg, "image/jpeg");
                } else {
                    responder.write(QHttpServerResponder::StatusCode::NotFound);
                }
            });
        // Sets the environment here, before any test creates an app, because the settings that
        // point at the server are read only once.
        trustTestCa();
        // The info API gets the server's base URL and the tile source gets its /tiles sub-path.
        // The handler then matches those requests by the "/tiles/" prefix.
        qputenv("KELIVISIO_INFO_API_URL", s.https->url().toUtf8());
        qputenv("KELIVISIO_TILE_URL", s.https->url("/tiles").toUtf8());
    }

    // Restores the default feed and empties the shared picture cache. Without this, a feed
    // replaced by an earlier test, or pictures cached by it, would change what this test sees and
    // how many requests it counts.
    void SetUp() override {
        server().feed = [](QHttpServerResponder& responder) {
            responder.write(QByteArray::fromStdString(kFeed), "application/json");
        };
        PictureCache::shared().clear();
    }

    // Exact, whole-message match.
    static bool contains(const Messages& messages, const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    // Index of the first exact match, or messages.size() when there is none. Callers use ASSERT_LT
    // against the size to turn "absent" into a failure.
    static std::ptrdiff_t indexOf(const Messages& messages, const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) - messages.begin();
    }
};

// Checks the order of the poller's startup trace, then checks that the first answer fills both
// station sets.
TEST_F(MapScreen, PollsBeforeTheFirstBuildAndAppliesTheAnswer) {
    // Started before MyApp is created, so the app's start-up and first poll traces are captured.
    TraceCapture capture;
    MyApp app;
    app.window()->resize(1280, 800);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    // Waits until the first poll's answer has been applied. kFeed has two stations, so two entries
    // means it arrived.
    ASSERT_TRUE(runEventsUntil([&] { return screen->weatherStations()->entries().size() == 2; }));
    // One more round of events, so work queued by applying the answer runs before the capture
    // ends.
    QApplication::processEvents();
    capture.finish();

    const Messages messages = capture.messages();
    // In the order of the poller's trace table; the first request still goes out before the
    // first build.
    const std::string feed = server().https->url("/weather/info/full").toStdString();
    // The expected text includes the interval and the full feed URL, so it can only match this
    // exact server address.
    const std::string startingToPoll = "Starting to poll (Interval: 600 sec) " + feed + " ....";
    EXPECT_TRUE(contains(messages, startingToPoll));
    const std::vector<std::string> order = {
        startingToPoll,
        "Starting background polling of information",
        "Started background polling of information",
        "[BG Fetching] at top of while ...",
        "[BG Fetching] Fetching " + feed + " ..",
        "[Main/build] Starting...",
    };
    // Index of the first message that begins with head, or messages.size() if none does. Prefix
    // matching lets the "[BG Fetching] Fetching ..." line match whatever follows the URL.
    const auto firstStarting = [&](const std::string& head) {
        return std::find_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.starts_with(head); }) -
               messages.begin();
    };
    // Each head must be present, and each must first appear after the previous one's first
    // appearance. This proves, for example, that the first fetch is traced before "[Main/build]
    // Starting...".
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(firstStarting(order[i]), std::ptrdiff_t(messages.size())) << order[i];
        if (i > 0) {
            EXPECT_LT(firstStarting(order[i - 1]), firstStarting(order[i])) << order[i];
        }
    }
    EXPECT_TRUE(contains(messages, "Updated UI: Data changed."));
    EXPECT_EQ(screen->cameraStations()->entries().size(), 2u);
    // Pointer identity: the panel holds the very station object the screen holds, not a copy.
    EXPECT_EQ(screen->saatiedot()->weatherStations(), screen->weatherStations());
    // The change step names the function that applied the answer.
    const auto callers = capture.callers();
    // At least one trace caller must come from main.cpp and name the closure inside updateRawMap,
    // whatever text lies between the file and the function.
    EXPECT_TRUE(std::any_of(callers.begin(), callers.end(), [](const std::string& caller) {
        return caller.starts_with("app/ui/main.cpp ") &&
               caller.ends_with(" in IlmatieteenlaitosKartta.updateRawMap.<fn>");
    }));
}

// The pretty text of a JSON text as nlohmann-json writes it: the texts that updateRawMap cuts out
// of its answer's pretty text must read exactly so.
std::string pretty(const std::string& json) {
    // Formats with the app's own pretty printer, then checks that against nlohmann's dump(2). It
    // throws rather than returning a text that would make every expectation built from it wrong.
    const Json value = Json::parse(json);
    std::string text = do_pretty_json_from_object(value);
    if (text != value.dump(2))
        throw std::logic_error("the pretty text differs from nlohmann's dump(2): " + json);
    return text;
}

// The first trace line of applying any answer: the whole answer, pretty-printed.
std::string rawLine(const std::string& answer) {
    return "Got RAW update: " + pretty(answer);
}
// The trace of the "stations" member, with its pretty text set between " // " and " //".
std::string stationsLine(const std::string& document) {
    return "Ilmatieteenlaitos data update: // " + pretty(document) + " //";
}
// The same framing for the "cameras" member.
std::string camerasLine(const std::string& document) {
    return "TrafiCOM data update: // " + pretty(document) + " //";
}
// Written when applying an answer leads to a redraw. AnswerCase.redrawn predicts it.
const std::string kUpdated = "Updated UI: Data changed.";

// One answer for updateRawMap and what applying it must do. Each flag is checked by comparing
// object pointers before and after the apply.
struct AnswerCase {
    std::string name;
    std::string answer;
    // Whether the screen's weather-station object is a different object afterwards.
    bool stationsReplaced;
    // Whether the camera-station object is a different object afterwards.
    bool camerasReplaced;
    // Whether the panel object changed and the "Updated UI" line was written.
    bool redrawn;
    std::string errorFragment;  // of an "Error: " line, when one is expected
    // Every trace message of applying the answer, in order; one ending in '*' is a head.
    std::vector<std::string> lines;
    // Applied first under a quiet capture, so the case's trace starts from this state.
    // LargerThanTheAnswerBefore overrides it.
    std::string before = kFeed;  // the answer applied just before
};

// Failures name the case rather than dump its bytes.
void PrintTo(const AnswerCase& answerCase, std::ostream* out) {
    *out << answerCase.name;
}

// A trailing '*' turns the expectation into a prefix. For example, "Error: ... camera element 0*"
// accepts any message that begins that way. Any other expectation must equal the message exactly.
bool matchesLine(const std::string& message, const std::string& expected) {
    return expected.ends_with('*') ? message.starts_with(expected.substr(0, expected.size() - 1))
                                   : message == expected;
}

// Reuses the MapScreen server and SetUp, and adds one AnswerCase per instantiated test.
class MapScreenAnswers : public MapScreen, public testing::WithParamInterface<AnswerCase> {};

// Applies one answer and checks which objects were replaced, whether a redraw happened, any error,
// and every trace line in order.
TEST_P(MapScreenAnswers, EachMemberOnItsOwn) {
    MyApp app;
    IlmatieteenlaitosKartta* screen = topScreen(app);
    {
        // The earlier answer is applied inside its own capture so none of its lines mix with the
        // answer under test.
        TraceCapture quiet;
        screen->updateRawMap(Json::parse(GetParam().before));
        QApplication::processEvents();
    }
    // Shared pointers held only for identity checks. A different pointer after the apply means the
    // member was replaced.
    const auto stations = screen->weatherStations();
    const auto cameras = screen->cameraStations();
    const auto pair = screen->saatiedot();

    TraceCapture capture;
    screen->updateRawMap(Json::parse(GetParam().answer));
    // A snapshot taken right after the synchronous apply. The line-by-line check uses only this,
    // so lines written later by queued events cannot shift the indices.
    const Messages applied = capture.messages();
    QApplication::processEvents();
    // Two rounds, so events posted while the first round runs also get to run before the redraw
    // checks.
    QApplication::processEvents();
    capture.finish();
    const Messages messages = capture.messages();
    EXPECT_EQ(screen->weatherStations() != stations, GetParam().stationsReplaced);
    EXPECT_EQ(screen->cameraStations() != cameras, GetParam().camerasReplaced);
    EXPECT_EQ(screen->saatiedot() != pair, GetParam().redrawn);
    EXPECT_EQ(contains(messages, kUpdated), GetParam().redrawn);
    // Any message with the "Error: " head counts. The case must expect one exactly when its
    // errorFragment is non-empty.
    const bool errorWritten = std::any_of(messages.begin(), messages.end(),
                                          [](const auto& m) { return m.starts_with("Error: "); });
    EXPECT_EQ(errorWritten, !GetParam().errorFragment.empty());
    if (errorWritten) {
        const auto error = std::find_if(messages.begin(), messages.end(),
                                        [](const auto& m) { return m.starts_with("Error: "); });
        // Only the first error line is checked for the fragment.
        EXPECT_NE(error->find(GetParam().errorFragment), std::string::npos) << *error;
    }

    const std::vector<std::string>& expected = GetParam().lines;
    // Walks to the longer of the two lists, so each missing or extra line is reported with its
    // index instead of as a single size mismatch.
    for (std::size_t i = 0; i < std::max(applied.size(), expected.size()); ++i) {
        if (i >= applied.size()) {
            ADD_FAILURE() << "missing line " << i << ":\n" << expected[i];
        } else if (i >= expected.size()) {
            ADD_FAILURE() << "extra line " << i << ":\n" << applied[i];
        } else {
            EXPECT_TRUE(matchesLine(applied[i], expected[i])) << "line " << i << ":\n"
                                                              << applied[i] << "\n  expected:\n"
                                                              << expected[i];
        }
    }
}

// The stations of kFeed as they are traced: the plain text, the place, the measurements.
std::vector<std::string> feedStationLines() {
    // Three lines per station, in feed order. The first is a plain text with quotes dropped. The
    // second is the position, latitude first, taken from the [longitude, latitude] array: [24.96,
    // 60.2] gives "(60.2, 24.96)". The third is the pretty text of the station's other members,
    // with "location" removed.
    return {
        "[ITL] Helsinki Kumpula => {location: [24.96, 60.2], Air temperature: {value: -3.3, "
        "units: degC}}",
        "Station: Helsinki Kumpula @ (60.2, 24.96)",
        pretty(R"({"Air temperature": {"value": -3.3, "units": "degC"}})"),
        "[ITL] Tampere Härmälä => {location: [23.75, 61.47], Wind speed: {value: 4.1, units: m/s}}",
        "Station: Tampere Härmälä @ (61.47, 23.75)",
        pretty(R"({"Wind speed": {"value": 4.1, "units": "m/s"}})"),
    };
}

// Four lines per camera: two carry the camera as plain text, one its pretty text, and the parsed
// line gives the name, id and swapped coordinates. For example, [24.95, 60.19] gives "(60.19,
// 24.95)".
std::vector<std::string> feedCameraLines() {
    // The plain text keeps the answer's member order and drops all quotes.
    const std::string first =
        "{id: C01, geometry: {coordinates: [24.95, 60.19]}, properties: {name: vt1_Helsinki, "
        "presets: [{id: C0100}, {id: C0101}]}}";
    const std::string second =
        "{id: C02, geometry: {coordinates: [23.7, 61.5]}, properties: {name: vt3_Tampere, "
        "presets: [{id: C0200}]}}";
    return {
        "[TRAFI] Init: " + first,
        "Traficom Camera Station: " + first + " ........",
        pretty(R"({"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
                   "properties": {"name": "vt1_Helsinki",
                                  "presets": [{"id": "C0100"}, {"id": "C0101"}]}})"),
        "Traficom Camera Station parsed: vt1_Helsinki (C01) @ (60.19, 24.95)",
        "[TRAFI] Init: " + second,
        "Traficom Camera Station: " + second + " ........",
        pretty(R"({"id": "C02", "geometry": {"coordinates": [23.7, 61.5]},
                   "properties": {"name": "vt3_Tampere", "presets": [{"id": "C0200"}]}})"),
        "Traficom Camera Station parsed: vt3_Tampere (C02) @ (61.5, 23.7)",
    };
}

// Concatenates the parts in the order given. This keeps the tables readable while sharing the
// per-station and per-camera blocks.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Members in an unusual order: the cameras first, something unknown between, the station's
// location after its measurements. The lines still come stations first.
const std::string kUnusualOrder = R"({
  "cameras": [{"properties": {"presets": [{"id": "K100"}], "name": "kamera"},
               "geometry": {"coordinates": [25.5, 61.25]}, "type": "Feature", "id": "K1"}],
  "aikaleima": "2026-12-17T11:00:00Z",
  "stations": {"Zeta": {"Wind": {"units": "m/s", "value": 4}, "location": [24.5, 60.5]},
               "Alfa": {"location": [23, 61], "Snow": {"value": null}}}
})";

// "location" as a station's first, middle (after a measurement holding a "location" of its own),
// last and only member.
const std::string kLocations = R"({"stations": {
  "First": {"location": [25, 60], "a": 1, "b": {"c": [1, 2]}},
  "Middle": {"a": {"location": "inside"}, "location": [25.5, 60.5], "b": [{"location": [1, 2]}]},
  "Last": {"a": 1, "b": [true, false], "location": [26, 61]},
  "Only": {"location": [27, 62]}
}, "cameras": []})";

// Keys and texts that the pretty text must escape: quotes, backslashes, control characters;
// and non-ASCII text that it keeps.
const std::string kEscapes = R"({"stations": {
  "S\u00e4\u00e4 \"asema\" \\ 1": {"tab\tkey": {"value": "a\nb", "units": "\u0001"},
                                  "location": [25, 60], "/sl": "\u00e9\"\\"},
  "\"location\"": {"location": [24, 61], "location\"": "x", "x\\": {"location\\": 1}}
}})";

std::vector<AnswerCase> answerCases() {
    // The smallest valid stations member: one station with nothing but a location.
    const std::string stationX = R"({"stations": {"X": {"location": [25, 60]}}})";
    // Whole-number coordinates are traced with ".0": [25, 60] gives "(60.0, 25.0)". With location
    // removed nothing is left, hence pretty("{}").
    const std::vector<std::string> xLines = {
        "Station Raw type: object",
        stationsLine(R"({"X": {"location": [25, 60]}})"),
        "[ITL] X => {location: [25, 60]}",
        "Station: X @ (60.0, 25.0)",
        pretty("{}"),
    };
    // A camera that has only an id. The expected trace shows it rejected as element 0 while the
    // stations of the same answer still apply.
    const std::string badCameras =
        R"({"stations": {"X": {"location": [25, 60]}}, "cameras": [{"id": 7}]})";
    // Some outcomes in this table: "{}" redraws but replaces nothing. A non-object answer neither
    // replaces nor redraws, and only reports a non-map response. A stations member that fails
    // keeps the old stations while "cameras": [] still replaces the cameras. A single-quoted text
    // with True and None is converted to JSON before use. A bad cameras member keeps the old
    // cameras and writes its error just before the redraw line.
    return {
        {"Empty", "{}", false, false, true, "", {rawLine("{}"), kUpdated}},
        {"StationsOnly", stationX, true, false, true, "",
         joined({{rawLine(stationX)}, xLines, {kUpdated}})},
        {"StationsAsSingleQuotedText",
         R"({"stations": "{'X': {'location': [25, 60], 'ok': True, 'gone': None}}"})",
         true,
         false,
         true,
         "",
         {rawLine(R"({"stations": "{'X': {'location': [25, 60], 'ok': True, 'gone': None}}"})"),
          "Station Raw type: string",
          R"(paramJsonString: {"X": {"location": [25, 60], "ok": true, "gone": null}})",
          "Json type: object",
          stationsLine(R"({"X": {"location": [25, 60], "ok": true, "gone": null}})"),
          "[ITL] X => {location: [25, 60], ok: true, gone: null}", "Station: X @ (60.0, 25.0)",
          pretty(R"({"ok": true, "gone": null})"), kUpdated}},
        {"BadCamerasKeepOldCameras", badCameras, true, false, true, "camera element 0",
         joined(
             {{rawLine(badCameras)},
              xLines,
              {camerasLine(R"([{"id": 7}])"), "[TRAFI] Init: {id: 7}",
               "Traficom Camera Station: {id: 7} ........", pretty(R"({"id": 7})"),
               "Error: the cameras of the answer were not applied: camera element 0*", kUpdated}})},
        {"CamerasNotAnArray",
         R"({"cameras": {"a": 1}})",
         false,
         false,
         true,
         "\"cameras\" is",
         {rawLine(R"({"cameras": {"a": 1}})"), camerasLine(R"({"a": 1})"),
          "Error: the cameras of the answer were not applied: \"cameras\" is*", kUpdated}},
        {"StationsTextNotJson",
         R"({"stations": "{'X': ", "cameras": []})",
         false,
         true,
         true,
         "stations",
         {rawLine(R"({"stations": "{'X': ", "cameras": []})"), "Station Raw type: string",
          R"(paramJsonString: {"X": )", "Error: the stations of the answer were not applied: *",
          camerasLine("[]"), kUpdated}},
        {"StationWithoutLocation",
         R"({"stations": {"X": {}}, "cameras": []})",
         false,
         true,
         true,
         "station \"X\"",
         {rawLine(R"({"stations": {"X": {}}, "cameras": []})"), "Station Raw type: object",
          stationsLine(R"({"X": {}})"), "[ITL] X => {}",
          "Error: the stations of the answer were not applied: station \"X\"*", camerasLine("[]"),
          kUpdated}},
        {"NotAnObject",
         "[1, 2]",
         false,
         false,
         false,
         "",
         {rawLine("[1, 2]"), "Got non-map response from fetching: [1, 2]"}},
        {"MembersInAnUnusualOrder", kUnusualOrder, true, true, true, "",
         [] {
             // The camera's plain text keeps the answer's member order: properties, geometry,
             // type, id.
             const std::string camera =
                 "{properties: {presets: [{id: K100}], name: kamera}, geometry: {coordinates: "
                 "[25.5, 61.25]}, type: Feature, id: K1}";
             // Stations are traced before cameras even though the answer lists cameras first. The
             // unknown member between them writes no line. Zeta's location, which comes after its
             // measurement, still gives "(60.5, 24.5)".
             return std::vector<std::string>{
                 rawLine(kUnusualOrder),
                 "Station Raw type: object",
                 stationsLine(R"({"Zeta": {"Wind": {"units": "m/s", "value": 4},
                                           "location": [24.5, 60.5]},
                                  "Alfa": {"location": [23, 61], "Snow": {"value": null}}})"),
                 "[ITL] Zeta => {Wind: {units: m/s, value: 4}, location: [24.5, 60.5]}",
                 "Station: Zeta @ (60.5, 24.5)",
                 pretty(R"({"Wind": {"units": "m/s", "value": 4}})"),
                 "[ITL] Alfa => {location: [23, 61], Snow: {value: null}}",
                 "Station: Alfa @ (61.0, 23.0)",
                 pretty(R"({"Snow": {"value": null}})"),
                 camerasLine(R"([{"properties": {"presets": [{"id": "K100"}], "name": "kamera"},
                                  "geometry": {"coordinates": [25.5, 61.25]},
                                  "type": "Feature", "id": "K1"}])"),
                 "[TRAFI] Init: " + camera,
                 "Traficom Camera Station: " + camera + " ........",
                 pretty(R"({"properties": {"presets": [{"id": "K100"}], "name": "kamera"},
                            "geometry": {"coordinates": [25.5, 61.25]},
                            "type": "Feature", "id": "K1"})"),
                 "Traficom Camera Station parsed: kamera (K1) @ (61.25, 25.5)",
                 kUpdated,
             };
         }()},
        {"LocationFirstMiddleLastAndOnly",
         kLocations,
         true,
         true,
         true,
         "",
         {rawLine(kLocations), "Station Raw type: object", stationsLine(R"({
            "First": {"location": [25, 60], "a": 1, "b": {"c": [1, 2]}},
            "Middle": {"a": {"location": "inside"}, "location": [25.5, 60.5],
                       "b": [{"location": [1, 2]}]},
            "Last": {"a": 1, "b": [true, false], "location": [26, 61]},
            "Only": {"location": [27, 62]}})"),
          "[ITL] First => {location: [25, 60], a: 1, b: {c: [1, 2]}}",
          "Station: First @ (60.0, 25.0)", pretty(R"({"a": 1, "b": {"c": [1, 2]}})"),
          "[ITL] Middle => {a: {location: inside}, location: [25.5, 60.5], b: [{location: [1, "
          "2]}]}",
          "Station: Middle @ (60.5, 25.5)",
          pretty(R"({"a": {"location": "inside"}, "b": [{"location": [1, 2]}]})"),
          "[ITL] Last => {a: 1, b: [true, false], location: [26, 61]}",
          "Station: Last @ (61.0, 26.0)", pretty(R"({"a": 1, "b": [true, false]})"),
          "[ITL] Only => {location: [27, 62]}", "Station: Only @ (62.0, 27.0)", pretty("{}"),
          camerasLine("[]"), kUpdated}},
        {"KeysThatNeedEscaping",
         kEscapes,
         true,
         false,
         true,
         "",
         {rawLine(kEscapes), "Station Raw type: object", stationsLine(R"({
            "S\u00e4\u00e4 \"asema\" \\ 1": {"tab\tkey": {"value": "a\nb", "units": "\u0001"},
                                            "location": [25, 60], "/sl": "\u00e9\"\\"},
            "\"location\"": {"location": [24, 61], "location\"": "x",
                             "x\\": {"location\\": 1}}})"),
          "[ITL] Sää \"asema\" \\ 1 => {tab\tkey: {value: a\nb, units: \x01}, location: [25, "
          "60], /sl: é\"\\}",
          "Station: Sää \"asema\" \\ 1 @ (60.0, 25.0)",
          pretty(R"({"tab\tkey": {"value": "a\nb", "units": "\u0001"}, "/sl": "\u00e9\"\\"})"),
          "[ITL] \"location\" => {location: [24, 61], location\": x, x\\: {location\\: 1}}",
          "Station: \"location\" @ (61.0, 24.0)",
          pretty(R"({"location\"": "x", "x\\": {"location\\": 1}})"), kUpdated}},
        // The answer before was smaller: every text is cut from this one's.
        {"LargerThanTheAnswerBefore", kFeed, true, true, true, "",
         joined({{rawLine(kFeed), "Station Raw type: object", stationsLine(R"({
                    "Helsinki Kumpula": {"location": [24.96, 60.2],
                                         "Air temperature": {"value": -3.3, "units": "degC"}},
                    "Tampere Härmälä": {"location": [23.75, 61.47],
                                        "Wind speed": {"value": 4.1, "units": "m/s"}}})")},
                 feedStationLines(),
                 {camerasLine(R"([
                    {"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
                     "properties": {"name": "vt1_Helsinki",
                                    "presets": [{"id": "C0100"}, {"id": "C0101"}]}},
                    {"id": "C02", "geometry": {"coordinates": [23.7, 61.5]},
                     "properties": {"name": "vt3_Tampere", "presets": [{"id": "C0200"}]}}])")},
                 feedCameraLines(),
                 {kUpdated}}),
         R"({"stations": {"S": {"location": [25, 60]}}, "cameras": []})"},
    };
}

// The name generator uses each case's name, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, MapScreenAnswers, testing::ValuesIn(answerCases()),
                         [](const auto& info) { return info.param.name; });

// Checks the map's starting camera, its tile requests, and that "Map ready" is traced only once
// across a rebuild.
TEST_F(MapScreen, MapShowsTilesAndReportsReadyOnce) {
    // Taken before the app exists, because the request log carries tile requests from earlier
    // tests.
    const int tilesBefore = server().count("/tiles/");
    TraceCapture capture;
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    // The map's starting view, compared field by field with the values the screen sets.
    const mapview::Camera camera = screen->mapController()->camera();
    EXPECT_EQ(camera.centre, (mapview::LatLng{60.1695, 24.9354}));
    EXPECT_EQ(camera.zoom, 13);
    EXPECT_EQ(camera.bearingDegrees, 0);
    // Six new tile requests show the map is fetching tiles. Every /tiles/ path is answered with
    // the PNG.
    ASSERT_TRUE(runEventsUntil([&] { return server().count("/tiles/") >= tilesBefore + 6; }));
    // A rebuild with an empty callback. "Map ready" must still be traced only once, so rebuilding
    // must not report readiness again.
    screen->updateUI([] {});
    QApplication::processEvents();
    capture.finish();

    const Messages messages = capture.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Map ready..........."), 1);
    // The newest request must be a zoom-13 tile, and it must carry the map library's user-agent
    // prefix.
    const auto& request = server().https->requests().back();
    EXPECT_TRUE(request.url.path().startsWith("/tiles/13/"));
    EXPECT_TRUE(request.header("user-agent").startsWith("kelivisio-mapview/"));
}

// Checks that a rebuild keeps a camera the test has set, and that "Reset rotate" changes only the
// bearing.
TEST_F(MapScreen, ResetRotateAndRebuildsKeepTheCamera) {
    TraceCapture quiet;
    MyApp app;
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    mapview::MapController* controller = screen->mapController();
    // Fields are centre, zoom and bearing in degrees. A fractional zoom and non-zero bearing make
    // any reset by the rebuild visible.
    controller->setCamera({{61.0, 25.5}, 9.25, 40});
    // A rebuild must leave the controller's camera exactly as set.
    screen->updateUI([] {});
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(controller->camera(), (mapview::Camera{{61.0, 25.5}, 9.25, 40}));

    EXPECT_EQ(screen->resetRotateButton()->text(), "Reset rotate");
    // Only the bearing returns to 0. The centre and the fractional zoom stay.
    QTest::mouseClick(screen->resetRotateButton(), Qt::LeftButton);
    EXPECT_EQ(controller->camera(), (mapview::Camera{{61.0, 25.5}, 9.25, 0}));
    EXPECT_EQ(screen->noticeButton()->text(), QString::fromUtf8("© OpenStreetMap contributors"));
}

// Checks the trace order of a map tap, the dialog it opens, its picture, the narrow layout and
// closing.
TEST_F(MapScreen, TapShowsTheNearestStationsInADialog) {
    MyApp app;
    app.window()->resize(1200, 900);
    app.window()->show();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    {
        TraceCapture quiet;
        // Waits, untraced, for the first poll to deliver both camera stations, so the tap has
        // something to choose from.
        ASSERT_TRUE(
            runEventsUntil([&] { return screen->cameraStations()->entries().size() == 2; }));
        QApplication::processEvents();
    }
    // Counted after the poll, so the difference covers only pictures fetched for this dialog.
    const int picturesBefore = server().count("/weather/info/station/");

    TraceCapture capture;
    // At (61.4, 23.8), the station at (61.47, 23.75) is far closer than the one at (60.2, 24.96).
    // The camera at (61.5, 23.7) is likewise closer than the one at (60.19, 24.95). The expected
    // choices follow from this.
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
    // Each line's first occurrence must come strictly after the previous line's. Starting at -1
    // lets the first line sit at index 0.
    std::ptrdiff_t last = -1;
    for (const std::string& line : order) {
        const std::ptrdiff_t at = indexOf(messages, line);
        ASSERT_LT(at, static_cast<std::ptrdiff_t>(messages.size())) << "missing: " << line;
        EXPECT_GT(at, last) << line;
        last = at;
    }

    Navigator* navigator = app.navigator();
    // The tap must open exactly one dialog, and it must be on the navigator.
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
    EXPECT_EQ(server().count("/weather/info/station/"), picturesBefore + 1);

    // A narrow window rebuilds the panel as one scroll view.
    TraceCapture resize;
    // The window and the navigator are both narrowed before events run, so the dialog rebuilds in
    // its single-scroll layout.
    app.window()->resize(700, 900);
    navigator->resize(700, 900);
    QApplication::processEvents();
    resize.finish();
    EXPECT_TRUE(contains(resize.messages(), "Adding whole sää widget to scroller..."));
    // Looked up again after the resize rather than reusing the earlier pointer.
    dialog = navigator->dialogs().back();
    // The narrow layout is identified by its mobile box being present and the separate camera
    // scroller being gone.
    EXPECT_NE(dialog->findChild<QWidget*>("saatietoMobileBox"), nullptr);
    EXPECT_EQ(dialog->findChild<QScrollArea*>("cameraPartScroller"), nullptr);

    // The close button must empty the dialog list.
    QTest::mouseClick(dialog->findChild<QPushButton*>("closeDialog"), Qt::LeftButton);
    EXPECT_TRUE(navigator->dialogs().empty());
}

// Checks that building camera views fetches nothing, and that showing one loads or fails each
// preset picture.
TEST_F(MapScreen, PicturesLoadOnlyWhenShownAndFailuresLeaveEmptyFrames) {
    // A parent that is never shown. The views made for it must not start any picture request.
    QWidget context;
    context.resize(1200, 900);
    Json cameras = Json::array();
    // 300 stations, each with an "ok" and a "missing" preset, spread 0.01 degrees apart in
    // longitude. Fetching on creation would show up as hundreds of requests.
    for (int i = 0; i < 300; ++i) {
        cameras.push_back({{"id", "C" + std::to_string(i)},
                           {"geometry", {{"coordinates", {25.0 + i * 0.01, 62.0}}}},
                           {"properties",
                            {{"name", "camera " + std::to_string(i)},
                             {"presets", {{{"id", "ok"}}, {{"id", "missing"}}}}}}});
    }
    // One station covering each picture outcome. "good" loads, "missing" gets 404, "notimage" gets
    // HTML, and "a/b?c" needs escaping. The last preset has no text id.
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
    // Built straight from the array, without polling.
    const TraficomCameraData set(cameras);
    std::vector<View> views;
    const int before = server().count("/weather/info/station/");
    // Each call returns a View, a callable that builds the widget later. Only invoking one, as is
    // done for the last station, creates its pictures.
    for (const auto& station : set.entries())
        views.push_back(station->generate_widget(&context, {600, 500}));
    QApplication::processEvents();
    EXPECT_EQ(server().count("/weather/info/station/"), before);  // making views fetches nothing

    // Invokes the last View, the "mixed" station, and takes ownership of the widget it returns.
    std::unique_ptr<QWidget> shown(views.back()());
    shown->show();
    // Waits for four pictures, one for each preset with a text id, to reach a final state, whether
    // loaded or failed.
    ASSERT_TRUE(runEventsUntil([&] {
        const auto pictures = shown->findChildren<CameraPicture*>();
        return pictures.size() == 4 &&
               std::all_of(pictures.begin(), pictures.end(), [](CameraPicture* p) {
                   return p->state() == CameraPicture::State::loaded ||
                          p->state() == CameraPicture::State::failed;
               });
    }));
    capture.finish();
    std::vector<std::pair<std::string, CameraPicture::State>> states;
    for (CameraPicture* picture : shown->findChildren<CameraPicture*>()) {
        // The last path segment of each picture's address. "a/b?c" is escaped into one segment,
        // "a%2Fb%3Fc", so the split does not cut it apart.
        states.emplace_back(picture->address().section('/', -1).toStdString(), picture->state());
    }
    using S = CameraPicture::State;
    // The order follows the order in which findChildren returns the pictures, expected here to
    // match the presets. A 404 and a non-image body both end as failed.
    EXPECT_EQ(states, (std::vector<std::pair<std::string, S>>{{"good", S::loaded},
                                                              {"missing", S::failed},
                                                              {"notimage", S::failed},
                                                              {"a%2Fb%3Fc", S::loaded}}));
    const auto& requests = server().https->requests();
    // The escaped id must reach the server as one escaped path segment. It must not have become
    // extra path parts or a query.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& request) {
        return request.url.toString(QUrl::FullyEncoded).endsWith("/weather/info/station/a%2Fb%3Fc");
    }));
    const Messages messages = capture.messages();
    // The preset is traced with its raw id, while the fetch line shows the escaped address.
    EXPECT_TRUE(contains(messages, "Preset: a/b?c"));
    EXPECT_TRUE(
        contains(messages, "Getting image from url: " + server().https->url().toStdString() +
                               "/weather/info/station/a%2Fb%3Fc"));
    // The preset without a text id produces an error naming its station instead of a picture.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("Error: camera station mixed has a preset without a text id");
    }));
}

// Checks that a second screen pushed on the navigator polls for itself while the first keeps its
// data.
TEST_F(MapScreen, SecondScreenPollsOnItsOwn) {
    TraceCapture quiet;
    MyApp app;
    app.window()->show();
    IlmatieteenlaitosKartta* first = topScreen(app);
    // The first screen's first poll has arrived: kFeed has two stations.
    ASSERT_TRUE(runEventsUntil([&] { return first->weatherStations()->entries().size() == 2; }));
    const auto firstStations = first->weatherStations();
    const int feedsBefore = server().count("/weather/info/full");

    // A one-station answer, so the second screen's data can be told apart from the first's two
    // stations.
    server().feed = [](QHttpServerResponder& responder) {
        responder.write(QByteArray(R"({"stations": {"Only": {"location": [25, 60]}}})"),
                        "application/json");
    };
    // Pushing the home route puts a new map screen on top, and that screen starts its own polling.
    ASSERT_TRUE(app.navigator()->pushNamed("/home"));
    IlmatieteenlaitosKartta* second = topScreen(app);
    ASSERT_NE(second, first);
    ASSERT_TRUE(runEventsUntil([&] { return second->weatherStations()->entries().size() == 1; }));
    // Exactly one more feed request: the second screen's first poll. The first screen's station
    // object is still the same, so nothing was applied to it.
    EXPECT_EQ(server().count("/weather/info/full"), feedsBefore + 1);
    EXPECT_EQ(first->weatherStations(), firstStations);  // the first keeps its data and schedule
}

}  // namespace
