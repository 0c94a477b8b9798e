// The live feed against recorded FMI and Digitraffic answers served over HTTPS on loopback:
// what it serves passes the application's checks, pictures are fetched only for ids of the
// feed and kept, failed fetches keep the last good data, and readings that grow old go.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QUrlQuery>

#include "infoserver/feed/live_feed.h"
#include "tests/infoserver/infoserver_test_support.h"
#include "tests/support/https_test_server.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::feed;
using namespace infoserver::upstream;

namespace {

// Reads a recorded answer from the infoserver fixture directory, or returns an empty byte array if
// it cannot be opened.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Good answers each path with its recording. Failing answers every request with a 503 and text.
// Garbage answers every request with a 200 and HTML, so a fetch that succeeds over HTTP but cannot
// be parsed is tested too.
enum class Upstream { Good, Failing, Garbage };

// One loopback HTTPS server plays FMI and Digitraffic, the live feed points all four endpoints at
// it with the test server's CA certificate, and an in-process server serves the feed. Members are
// built in declaration order: mMode and mNow exist before the upstream's handler can run, the
// upstream's URLs are ready when mLive is built, and mLive exists before mServer takes it.
class LiveFeedTest : public testing::Test {
protected:
    LiveFeedTest()
        : mUpstream([this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
              answerAsUpstream(request, responder);
          }),
          mLive(LiveEndpoints{QUrl(mUpstream.url("/wfs")),
                              QUrl(mUpstream.url("/api/weathercam/v1/stations")),
                              QUrl(mUpstream.url("/pictures")), QUrl(mUpstream.url("/road"))},
                QSslCertificate::fromPath(HttpsTestServer::caCertificatePath())),
          mServer(mLive) {
        // The recordings' time: five minutes after the newest reading.
        mLive.setClock([this] { return mNow; });
    }

    // The mode is checked before the path, so Failing and Garbage affect every upstream alike. The
    // path is compared in its fully encoded form, so percent escapes are matched as sent.
    void answerAsUpstream(const QHttpServerRequest& request, QHttpServerResponder& responder) {
        using Status = QHttpServerResponder::StatusCode;
        if (mMode == Upstream::Failing) {
            responder.write(QByteArray("busy"), "text/plain", Status::ServiceUnavailable);
            return;
        }
        if (mMode == Upstream::Garbage) {
            responder.write(QByteArray("<html>maintenance</html>"), "text/html");
            return;
        }
        const QString path = request.url().path(QUrl::FullyEncoded);
        // Road paths sit under /road, the base given to LiveEndpoints, and any path without a
        // recording answers 404.
        if (path == "/wfs")
            responder.write(fixture("fmi-wfs-observations-multipointcoverage-porvoo-2019.xml"),
                            "text/xml");
        else if (path == "/road/api/weather/v2/stations")
            responder.write(fixture("digitraffic-weather-v1-stations-sample.json"),
                            "application/json");
        else if (path == "/road/api/weather/v2/stations/data")
            responder.write(fixture("digitraffic-weather-v1-stations-data-sample.json"),
                            "application/json");
        else if (path == "/api/weathercam/v1/stations")
            responder.write(fixture("digitraffic-cameras-2018-as-weathercam-v1.json"),
                            "application/json");
        else if (path == "/pictures/C0150200.jpg")
            responder.write(fixture("weathercam-image-704x576-tie2-karkkila.jpg"), "image/jpeg");
        else if (path == "/pictures/C0150301.jpg")  // a 200 that is not a picture
            responder.write(QByteArray("<html>no picture</html>"), "text/html");
        else
            responder.write(Status::NotFound);
    }

    // refreshNow calls its callback when the refresh is over. Until then the local event loop
    // runs, so the replies are handled on this thread.
    void refresh() {
        QEventLoop loop;
        mLive.refreshNow([&loop] { loop.quit(); });
        loop.exec();
    }

    // Counts recorded upstream requests whose path starts with the prefix. Because it matches a
    // prefix, /road/api/weather/v2/stations also counts its /data path.
    [[nodiscard]] std::size_t requestsUnder(const QString& prefix) const {
        std::size_t count = 0;
        for (const auto& seen : mUpstream.requests())
            count += seen.url.path().startsWith(prefix) ? 1 : 0;
        return count;
    }

    Upstream mMode = Upstream::Good;
    QDateTime mNow = QDateTime::fromString("2019-03-10T20:05:00Z", Qt::ISODate);
    HttpsTestServer mUpstream;
    LiveFeed mLive;
    InProcessServer mServer;
};

// The checker's summary names 5 stations and 700 cameras: the 700 left from the recorded camera
// list after its two bad stations are dropped.
TEST_F(LiveFeedTest, FeedFromRecordedAnswersPassesTheFeedChecker) {
    refresh();
    const Fetched feed = httpsFetch(mServer.infoUrl("/weather/info/full"));
    ASSERT_EQ(feed.status, 200);
    EXPECT_EQ(feed.contentType, "application/json; charset=utf-8");
    const FeedCheck check = runFeedCheck(feed.body);
    EXPECT_EQ(check.exitCode, 0) << check.output.right(2000).toStdString();
    EXPECT_TRUE(check.output.contains("stations: 5, cameras: 700"))
        << check.output.right(300).toStdString();
    const Json answer = Json::parse(feed.body.toStdString());
    const Json& stations = answer["stations"];
    // This station's missing pressure reaches the served JSON as the string "NaN".
    EXPECT_EQ(stations["Porvoo Kilpilahti satama"]["Pressure (msl)"]["value"], "NaN");
    // FMI's stations first, then the road stations, each with the time of its readings first.
    std::vector<std::string> names;
    for (const auto& [name, station] : stations.items()) {
        names.push_back(name);
        EXPECT_EQ(std::next(station.begin()).key(), "Observed") << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Porvoo Kilpilahti satama", "Porvoo Emäsalo",
                                               "Porvoo Harabacka", "vt7_Porvoo_Kulloo (road)",
                                               "kt55_Porvoo_Hinthaara (road)"}));
    // 20:00 UTC is shown as 22:00, and the road and FMI stations show the same time.
    EXPECT_EQ(stations["Porvoo Emäsalo"]["Observed"]["value"], "10.3. 22:00");
    EXPECT_EQ(stations["vt7_Porvoo_Kulloo (road)"]["Observed"]["value"], "10.3. 22:00");
    EXPECT_EQ(stations["vt7_Porvoo_Kulloo (road)"]["Road condition"]["value"], "Frost");

    // What went out: FMI's stored query for the served parameters, Digitraffic with a user name.
    EXPECT_EQ(requestsUnder("/road/api/weather/v2/stations"), 2u);
    // FMI, the road stations, their data and sensors, the forecasts and their sections, the
    // cameras and their picture times.
    ASSERT_EQ(mUpstream.requests().size(), 8u);
    // Every request other than FMI's must carry a non-empty Digitraffic-User header.
    for (const auto& seen : mUpstream.requests()) {
        if (seen.url.path() == "/wfs") {
            const QUrlQuery query(seen.url);
            EXPECT_EQ(query.queryItemValue("storedquery_id"),
                      "fmi::observations::weather::multipointcoverage");
            EXPECT_TRUE(query.queryItemValue("parameters").startsWith("t2m,ws_10min"));
        } else {
            EXPECT_FALSE(seen.header("Digitraffic-User").isEmpty());
        }
    }
}

TEST_F(LiveFeedTest, PicturesAreFetchedOnlyForPresetsOfTheFeedAndKept) {
    // Before any camera list, no id is known and nothing is asked for.
    EXPECT_EQ(httpsFetch(mServer.infoUrl("/weather/info/station/C0150200")).status, 404);
    EXPECT_EQ(requestsUnder("/pictures"), 0u);
    refresh();

    // The same picture asked for twice returns identical JPEG bytes, with a single upstream
    // request between them.
    for (int round = 0; round < 2; ++round) {
        const Fetched picture = httpsFetch(mServer.infoUrl("/weather/info/station/C0150200"));
        EXPECT_EQ(picture.status, 200);
        EXPECT_EQ(picture.contentType, "image/jpeg");
        EXPECT_EQ(picture.body, fixture("weathercam-image-704x576-tie2-karkkila.jpg"));
    }
    EXPECT_EQ(requestsUnder("/pictures"), 1u) << "the second answer comes from the cache";

    // C0150201 is listed, but out of collection.
    for (const char* unknown : {"C9999999", "C0150200x", "..%2Fwfs", "C0150200%00", "C0150201"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(
            httpsFetch(mServer.infoUrl(QStringLiteral("/weather/info/station/") + unknown)).status,
            404);
    }
    EXPECT_EQ(requestsUnder("/pictures"), 1u);

    // The upstream answers 200 with HTML for this preset. The feed does fetch it, so the count
    // rises to two, but answers 502 because the body is not a picture.
    const Fetched notAPicture = httpsFetch(mServer.infoUrl("/weather/info/station/C0150301"));
    EXPECT_EQ(notAPicture.status, 502);
    EXPECT_EQ(requestsUnder("/pictures"), 2u);
}

// A refresh that gets a 503 or unparsable HTML leaves feed() exactly as it was after the last good
// refresh.
TEST_F(LiveFeedTest, FailedFetchesKeepTheLastGoodData) {
    refresh();
    const Json good = mLive.feed();
    ASSERT_EQ(good["stations"].size(), 5u);
    for (const Upstream mode : {Upstream::Failing, Upstream::Garbage}) {
        mMode = mode;
        refresh();
        EXPECT_EQ(mLive.feed(), good);
    }
    // The preset ids stay known too.
    mMode = Upstream::Good;
    // The mode is back to Good before this fetch, so the upstream can answer. What is checked is
    // that C0150200 is still a known id.
    EXPECT_EQ(httpsFetch(mServer.infoUrl("/weather/info/station/C0150200")).status, 200);
}

// At 21:05, with fetches failing, all five stations are still served. At 22:05 none are, while the
// 700 cameras stay and the feed without stations still passes the checker.
TEST_F(LiveFeedTest, ReadingsThatGrowOldWhileFetchesFailAreNotServed) {
    refresh();
    mMode = Upstream::Failing;
    mNow = mNow.addSecs(3600);
    refresh();
    Json feed = mLive.feed();
    EXPECT_EQ(feed["stations"].size(), 5u);
    // An hour later still, 20:00's readings are older than two hours, 19:50's too.
    mNow = mNow.addSecs(3600);
    refresh();
    feed = mLive.feed();
    EXPECT_TRUE(feed["stations"].empty()) << feed["stations"].dump(1);
    EXPECT_EQ(feed["cameras"].size(), 700u);
    const FeedCheck check = runFeedCheck(QByteArray::fromStdString(feed.dump()));
    EXPECT_EQ(check.exitCode, 0) << check.output.right(2000).toStdString();
}

}  // namespace
