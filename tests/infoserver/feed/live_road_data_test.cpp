// The live feed on the road services' answers in their 2026 shapes, served over HTTPS on
// loopback: the v2 road weather paths, sensors found by id, readings that Digitraffic doubts
// withheld, only pictures being taken now, the road forecast beside the readings, and upstreams
// that are busy, endless, nested too deep or too slow.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/feed/live_feed.h"
#include "infoserver/services/picture_http_answer.h"
#include "tests/infoserver/infoserver_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/streaming_https_server.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::feed;
using namespace infoserver::http;
using namespace infoserver::services;
using namespace infoserver::upstream;

namespace {

using namespace std::chrono_literals;

// Reads a recording of the 2026 answer shapes, or returns an empty body if the file cannot be
// opened.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/digitraffic-2026/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path the live feed fetches from Digitraffic, each with its recording. /wfs is not listed,
// so FMI gets 404 and adds no stations in these tests.
const QHash<QString, QString> kFixtureOf = {
    {"/road/api/weather/v2/stations", "weather-v2-stations.json"},
    {"/road/api/weather/v2/stations/data", "weather-v2-stations-data.json"},
    {"/road/api/weather/v2/sensors", "weather-v2-sensors.json"},
    {"/road/api/weather/v2/forecast-sections", "forecast-sections-v2.json"},
    {"/road/api/weather/v2/forecast-sections/forecasts", "forecast-sections-v2-forecasts.json"},
    {"/api/weathercam/v1/stations", "weathercam-v1-stations.json"},
    {"/api/weathercam/v1/stations/data", "weathercam-v1-stations-data.json"},
};

// The feed is read through LiveFeed directly, with no in-process server. mBusy makes the road
// weather station paths answer 429 with a rate-limit message. The check is a prefix, so it covers
// the list and its /data path alike.
class LiveRoadDataTest : public testing::Test {
protected:
    LiveRoadDataTest()
        : mUpstream([this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
              const QString path = request.url().path();
              if (mBusy && path.startsWith("/road/api/weather/v2/stations")) {
                  responder.write("Request rate is limited to 60 requests in a 5 minute window.",
                                  "text/plain", QHttpServerResponder::StatusCode::TooManyRequests);
                  return;
              }
              if (const auto name = kFixtureOf.constFind(path); name != kFixtureOf.constEnd())
                  responder.write(fixture(*name), "application/json;charset=UTF-8");
              else
                  responder.write(QHttpServerResponder::StatusCode::NotFound);
          }),
          mLive(LiveEndpoints{QUrl(mUpstream.url("/wfs")),
                              QUrl(mUpstream.url("/api/weathercam/v1/stations")),
                              QUrl(mUpstream.url("/pictures")), QUrl(mUpstream.url("/road"))},
                QSslCertificate::fromPath(HttpsTestServer::caCertificatePath())) {
        mLive.setClock([this] { return mNow; });
    }

    // Waits through runEventsUntil instead of a blocking loop. The assertion fails the test when
    // the wait gives up before the callback has run.
    void refresh() {
        bool done = false;
        mLive.refreshNow([&done] { done = true; });
        ASSERT_TRUE(runEventsUntil([&done] { return done; }));
    }

    // Counts requests whose path equals this one exactly, so a list and its /data path are counted
    // apart.
    [[nodiscard]] std::size_t requestsFor(const QString& path) const {
        return std::count_if(mUpstream.requests().begin(), mUpstream.requests().end(),
                             [&path](const auto& seen) { return seen.url.path() == path; });
    }

    // The recordings' reference time, five minutes on.
    QDateTime mNow = QDateTime::fromString("2026-12-17T08:05:00Z", Qt::ISODate);
    bool mBusy = false;
    HttpsTestServer mUpstream;
    LiveFeed mLive;
};

// Each of the seven recorded paths is fetched exactly once per refresh.
TEST_F(LiveRoadDataTest, RoadStationsShowOnlyReadingsTheSourceDoesNotDoubt) {
    refresh();
    for (const QString& path : kFixtureOf.keys())
        EXPECT_EQ(requestsFor(path), 1u) << path.toStdString();
    // No v1 road weather path may be used. The weathercam list passes this check because in
    // weathercam/v1 no slash follows "weather".
    for (const auto& seen : mUpstream.requests())
        EXPECT_FALSE(seen.url.path().contains("/v1/stations") &&
                     seen.url.path().contains("weather/"))
            << seen.url.toString().toStdString();

    const Json feed = mLive.feed();
    const Json& stations = feed["stations"];
    // 5006 has no values, 5007's are three hours old.
    std::vector<std::string> names;
    for (const auto& [name, station] : stations.items()) {
        names.push_back(name);
        EXPECT_EQ(std::next(station.begin()).key(), "Observed") << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "vt13_Karhusjärvi (road)", "vt6_Lappeenranta_Kärki (road)",
                         "vt7_Hamina_Husula (road)", "vt6_Lappeenranta_Mälkiä (road)",
                         "vt15_Juurikorpi (road)", "vt13_Savitaipale (road)"}));

    // Value is a Json so that an expected number and the string "NaN" fit in one table.
    struct Row {
        const char* station;
        const char* label;
        Json value;
    };
    // Readings the source doubts (FAULTY, SUSPICIOUS, or a sensor's fault) keep their row but show
    // "NaN", while an UNKNOWN one is shown as is.
    for (const Row& row : std::vector<Row>{
             {"vt13_Karhusjärvi (road)", "Air temperature", "NaN"},  // FAULTY -39.6
             {"vt13_Karhusjärvi (road)", "Road surface temperature", -6.8},
             {"vt13_Karhusjärvi (road)", "Warning", "Beware"},
             {"vt6_Lappeenranta_Kärki (road)", "Road condition", "Wet and salty"},
             {"vt6_Lappeenranta_Kärki (road)", "Road surface temperature trend", -0.3},
             {"vt6_Lappeenranta_Kärki (road)", "Form of precipitation", "Snowfall"},
             {"vt6_Lappeenranta_Kärki (road)", "Horizontal visibility", 2900.0},
             {"vt7_Hamina_Husula (road)", "Horizontal visibility", 940.0},  // UNKNOWN is shown
             {"vt6_Lappeenranta_Mälkiä (road)", "Road condition", "NaN"},   // the sensor's fault
             {"vt6_Lappeenranta_Mälkiä (road)", "Friction", 0.29},
             {"vt6_Lappeenranta_Mälkiä (road)", "Water on the road", 0.04},
             {"vt6_Lappeenranta_Mälkiä (road)", "Snow on the road", 0.62},
             {"vt6_Lappeenranta_Mälkiä (road)", "Ice on the road", 0.11},
             {"vt15_Juurikorpi (road)", "Road surface temperature", "NaN"},  // SUSPICIOUS
             {"vt15_Juurikorpi (road)", "Warning", "Alarm"},
             {"vt15_Juurikorpi (road)", "Form of precipitation", "Freezing drizzle"},
             {"vt13_Savitaipale (road)", "Freezing point", 0.0},
             {"vt13_Savitaipale (road)", "Road condition", "Frost"},
         }) {
        SCOPED_TRACE(std::string(row.station) + " / " + row.label);
        ASSERT_TRUE(stations.contains(row.station));
        ASSERT_TRUE(stations[row.station].contains(row.label)) << stations[row.station].dump(1);
        EXPECT_EQ(stations[row.station][row.label]["value"], row.value);
    }

    // The forecast of the section beside the station (4.8 km off) comes after its readings; a
    // station with no section within 5 km (Juurikorpi's is 8.8 km away) has none.
    const Json& savitaipale = stations["vt13_Savitaipale (road)"];
    // Object rows contribute their value and other rows, such as location, stand as they are, so
    // the last four can be compared directly.
    std::vector<std::pair<std::string, Json>> rows;
    for (const auto& [label, row] : savitaipale.items())
        rows.emplace_back(label, row.is_object() ? row["value"] : row);
    ASSERT_GE(rows.size(), 5u);
    // The four forecast rows close the station in this order, with the 6-hour temperature missing
    // as "NaN". Their temperature units are spelt °C.
    EXPECT_EQ(std::vector(rows.end() - 4, rows.end()),
              (std::vector<std::pair<std::string, Json>>{{"Road condition in 2 h", "Normal"},
                                                         {"Road condition in 6 h", "Poor"},
                                                         {"Road temperature in 2 h", -8.0},
                                                         {"Road temperature in 6 h", "NaN"}}));
    EXPECT_EQ(savitaipale["Road temperature in 2 h"]["units"], "°C");
    EXPECT_FALSE(stations["vt15_Juurikorpi (road)"].contains("Road condition in 2 h"));
    // Two hours after it was made, a forecast is not shown as current.
    mNow = mNow.addSecs(2 * 3600);
    const Json later = mLive.feed()["stations"];
    EXPECT_TRUE(later.empty()) << "the readings are as old";

    // The checker runs on the document taken before the clock moved.
    const FeedCheck check = runFeedCheck(QByteArray::fromStdString(feed.dump()));
    EXPECT_EQ(check.exitCode, 0) << check.output.right(2000).toStdString();
}

TEST_F(LiveRoadDataTest, OnlyCamerasAndPresetsTakingPicturesNowAreServed) {
    refresh();
    const Json feed = mLive.feed();
    std::map<std::string, std::vector<std::string>> presetsOf;
    for (const Json& camera : feed["cameras"]) {
        auto& presets = presetsOf[camera["id"].get<std::string>()];
        for (const Json& preset : camera["properties"]["presets"])
            presets.push_back(preset["id"].get<std::string>());
    }
    // C03575 is gone, C03566 loses C0356609, and C03558 keeps all three of its presets.
    EXPECT_FALSE(presetsOf.contains("C03575")) << "removed for now";
    EXPECT_EQ(presetsOf["C03566"], (std::vector<std::string>{"C0356601", "C0356602"}))
        << "C0356609 is out of collection, its picture three days old";
    EXPECT_EQ(presetsOf["C03558"], (std::vector<std::string>{"C0355801", "C0355802", "C0355809"}));
    // What the feed does not carry is never fetched.
    for (const char* id : {"C0356609", "C0357501"}) {
        SCOPED_TRACE(id);
        bool answered = false;
        int status = 0;
        // The callback has already run when picture() returns, since answered is checked without
        // running any events. Ids absent from the feed get 404.
        mLive.picture(id, [&](PictureAnswer answer) {
            answered = true;
            status = pictureHttpAnswer(std::move(answer)).status;
        });
        EXPECT_TRUE(answered);
        EXPECT_EQ(status, 404);
    }
    // Three hours on, no picture is current any more, and no camera is left.
    mNow = mNow.addSecs(3 * 3600);
    EXPECT_TRUE(mLive.feed()["cameras"].empty()) << mLive.feed()["cameras"].dump(1);
}

TEST_F(LiveRoadDataTest, ABusyUpstreamIsLeftAloneAndItsLastDataKept) {
    // The first refresh asks for the station list once. The busy refresh asks a second time, gets
    // 429 and keeps the earlier stations.
    refresh();
    const Json good = mLive.feed()["stations"];
    ASSERT_FALSE(good.empty());
    mBusy = true;
    refresh();
    EXPECT_EQ(requestsFor("/road/api/weather/v2/stations"), 2u);
    EXPECT_EQ(mLive.feed()["stations"], good);
    // Not asked again in this period, while the other sources are.
    refresh();
    refresh();
    // Two more refreshes leave the station list at two requests, while the camera list is asked
    // for on each of the four refreshes.
    EXPECT_EQ(requestsFor("/road/api/weather/v2/stations"), 2u);
    EXPECT_EQ(requestsFor("/api/weathercam/v1/stations"), 4u);
    EXPECT_EQ(mLive.feed()["stations"], good);
}

// An upstream for the cameras that misbehaves, the other sources as usual.
class HostileCameraUpstreamTest : public LiveRoadDataTest {
protected:
    // Points only the camera list at the misbehaving server; every other endpoint stays on
    // mUpstream.
    void useCameraUpstream(const StreamingHttpsServer& cameras) {
        useUpstreams(QUrl(cameras.url("/api/weathercam/v1/stations")),
                     QUrl(mUpstream.url("/pictures")));
    }
    // Points only the pictures at the misbehaving server; every other endpoint stays on mUpstream.
    void usePictureUpstream(const StreamingHttpsServer& pictures) {
        useUpstreams(QUrl(mUpstream.url("/api/weathercam/v1/stations")),
                     QUrl(pictures.url("/pictures")));
    }
    // Builds a fresh LiveFeed on each call, replacing any earlier one. It shares the test clock
    // and is given both limit sets explicitly, so the cases do not rest on defaults.
    void useUpstreams(const QUrl& cameras, const QUrl& pictures) {
        mCameraLive = std::make_unique<LiveFeed>(
            LiveEndpoints{QUrl(mUpstream.url("/wfs")), cameras, pictures,
                          QUrl(mUpstream.url("/road"))},
            QSslCertificate::fromPath(HttpsTestServer::caCertificatePath()));
        mCameraLive->setClock([this] { return mNow; });
        mCameraLive->setLimits({1024 * 1024, 10s, 3s}, {1024 * 1024, 10s, 3s});
    }
    // Held by pointer so that a case can destroy the feed and check that its connections close.
    std::unique_ptr<LiveFeed> mCameraLive;
};

TEST_F(HostileCameraUpstreamTest, EndlessDeepOrSlowAnswersStayWithinLimitsAndDelayNoOtherSource) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    struct Case {
        const char* name;
        StreamingHttpsServer::Answer answer;
    };
    // Endless sends 16 KiB of opening brackets. NestedDeep sends a complete array 100000 levels
    // deep. OneByteAtATime sends a single bracket with a 500 ms delay. None of them may yield a
    // camera list.
    const std::vector<Case> cases = {
        {"Endless", {head, QByteArray(16 * 1024, '['), 0ms, 0}},
        {"NestedDeep", {head, QByteArray(100000, '[') + QByteArray(100000, ']'), 0ms, 1}},
        {"OneByteAtATime", {head, "[", 500ms, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpsServer cameras(c.answer);
        useCameraUpstream(cameras);
        bool done = false;
        mCameraLive->refreshNow([&done] { done = true; });
        // The road stations come while the camera list is still on its way or refused.
        ASSERT_TRUE(runEventsUntil([&] { return !mCameraLive->feed()["stations"].empty(); }));
        ASSERT_TRUE(runEventsUntil([&done] { return done; }));
        const Json feed = mCameraLive->feed();
        EXPECT_TRUE(feed["cameras"].empty());
        // All six stations come from the road recordings, since FMI gets 404 here.
        EXPECT_EQ(feed["stations"].size(), 6u);
        // Its connections are not kept open either.
        mCameraLive.reset();
        // Once the feed is destroyed, the server must see every connection closed.
        EXPECT_TRUE(runEventsUntil([&cameras] { return cameras.openConnections() == 0; }));
    }
}

TEST_F(HostileCameraUpstreamTest, APictureThatTakesTooLongIsAnswered504) {
    // Headers and one byte with a 500 ms delay, as in OneByteAtATime. C0355801 is a preset the
    // refreshed feed carries, so the request reaches this upstream and must end in 504.
    StreamingHttpsServer pictures(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n", "\xFF", 500ms, 0});
    usePictureUpstream(pictures);
    bool done = false;
    mCameraLive->refreshNow([&done] { done = true; });
    ASSERT_TRUE(runEventsUntil([&done] { return done; }));
    // Zero means not answered yet, since any HTTP status is non-zero.
    int status = 0;
    mCameraLive->picture("C0355801", [&status](PictureAnswer answer) {
        status = pictureHttpAnswer(std::move(answer)).status;
    });
    ASSERT_TRUE(runEventsUntil([&status] { return status != 0; }));
    EXPECT_EQ(status, 504);
}

}  // namespace
