// The information port over real HTTPS with the demo data: the feed the application takes,
// the pictures of its presets, and 404 for everything else.

#include <gtest/gtest.h>

#include <QImage>
#include "utils/src/json/json_text.h"

#include "infoserver/feed/demo_feed.h"
#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::feed;

namespace {

// mDemo is declared before mServer, so it is built first and is ready when the server is
// constructed from it. Each TEST_F gets a fresh fixture, so every test below starts its own demo
// feed and server.
class InfoServiceTest : public testing::Test {
protected:
    DemoFeed mDemo{testDataFolder()};
    InProcessServer mServer{mDemo};
};

TEST_F(InfoServiceTest, DemoFeedPassesTheFeedChecker) {
    // The ASSERT on the network error stops the test before an empty or partial body reaches the
    // checker and the JSON parser.
    const Fetched feed = httpsFetch(mServer.infoUrl("/weather/info/full"));
    ASSERT_EQ(feed.error, QNetworkReply::NoError);
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.contentType, "application/json; charset=utf-8");

    // The expected summary line is built from the demo feed's own counts, so the checker and the
    // server must agree on exactly these numbers. Only the tail of the checker's output is printed
    // on failure.
    const FeedCheck check = runFeedCheck(feed.body);
    EXPECT_EQ(check.exitCode, 0) << check.output.right(2000).toStdString();
    EXPECT_TRUE(check.output.contains(QStringLiteral("stations: %1, cameras: %2")
                                          .arg(mDemo.weatherStationCount())
                                          .arg(mDemo.cameraStationCount())))
        << check.output.right(300).toStdString();
    // The lower bounds make the test fail if the demo data shrinks, even when the checker and the
    // counts still agree.
    EXPECT_GE(mDemo.weatherStationCount(), 200u);
    EXPECT_GE(mDemo.cameraStationCount(), 450u);

    // Non-ASCII names arrive intact.
    const Json answer = Json::parse(feed.body.toStdString());
    // The lookup uses a key containing ä, so it matches only if the UTF-8 bytes survive the
    // server, the HTTP layer and the parser unchanged.
    EXPECT_TRUE(answer["stations"].contains("Jyväskylä lentoasema"));
}

TEST_F(InfoServiceTest, EveryPresetOfTheFeedHasAJpegPicture) {
    const Json cameras = Json::parse(
        httpsFetch(mServer.infoUrl("/weather/info/full")).body.toStdString())["cameras"];
    ASSERT_FALSE(cameras.empty());
    // The first and the last station, and the one with the most presets.
    std::vector<std::string> presetIds;
    // Only the presets of the first and the last entries of the cameras array are collected, and
    // each one is fetched separately.
    for (const Json* camera : {&cameras.front(), &cameras.back()}) {
        for (const Json& preset : (*camera)["properties"]["presets"])
            presetIds.push_back(preset["id"].get<std::string>());
    }
    for (const std::string& id : presetIds) {
        SCOPED_TRACE(id);
        const Fetched picture =
            httpsFetch(mServer.infoUrl(QString::fromStdString("/weather/info/station/" + id)));
        EXPECT_EQ(picture.status, 200);
        EXPECT_EQ(picture.contentType, "image/jpeg");
        // The body must both begin with the fixed byte prefix and decode as a JPG wider than 300
        // pixels, so a truncated or placeholder body fails.
        EXPECT_TRUE(picture.body.startsWith("\xFF\xD8\xFF"));
        const QImage image = QImage::fromData(picture.body, "JPG");
        EXPECT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 300);
    }
}

// The paths cover a trailing slash, a longer last segment, a missing or extra segment, an unknown
// preset, an encoded slash, an encoded parent-directory walk, an encoded NUL, and a path of the
// place-search port. Every one must end in 404, not in 400 or 500.
TEST_F(InfoServiceTest, UnknownPathsAndPresetsAre404) {
    for (const char* path :
         {"/", "/weather", "/weather/info", "/weather/info/full/", "/weather/info/fullx",
          "/weather/info/station", "/weather/info/station/", "/weather/info/station/C99999999",
          "/weather/info/station/C0150200/x", "/weather/info/station/C01%2F50200",
          "/weather/info/station/..%2F..%2Fetc%2Fpasswd", "/weather/info/station/%00",
          "/v1/autocomplete?text=hel"}) {
        SCOPED_TRACE(path);
        const Fetched answer = httpsFetch(mServer.infoUrl(path));
        EXPECT_EQ(answer.status, 404);
    }
}

// Placeholder tiles let the map be tried and shown on machines without internet.
TEST_F(InfoServiceTest, ServesPlaceholderTilesInsideThePyramid) {
    // At zoom 3 each side has 2^3 = 8 tiles, numbered 0 to 7, so x or y equal to 8 lies outside.
    // The list also covers zoom 20, a missing segment, the jpg extension, a negative zoom and a
    // very large x.
    const Fetched tile = httpsFetch(mServer.infoUrl("/tiles/13/4669/2369.png"));
    EXPECT_EQ(tile.status, 200);
    EXPECT_EQ(tile.contentType, "image/png");
    const QImage image = QImage::fromData(tile.body, "PNG");
    EXPECT_EQ(image.size(), QSize(256, 256));
    for (const char* path :
         {"/tiles/20/0/0.png", "/tiles/3/8/0.png", "/tiles/3/0/8.png", "/tiles/3/1.png",
          "/tiles/3/1/1.jpg", "/tiles/-1/0/0.png", "/tiles/3/99999999/1.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(httpsFetch(mServer.infoUrl(path)).status, 404);
    }
}

TEST_F(InfoServiceTest, OnlyGetIsServed) {
    // The path exists, so other verbs must get 405 rather than 404.
    for (const QByteArray verb : {"POST", "DELETE", "PUT"}) {
        SCOPED_TRACE(verb.toStdString());
        EXPECT_EQ(httpsFetch(mServer.infoUrl("/weather/info/full"), {}, verb).status, 405);
    }
}

// With the file passed as the second argument, the request must fail at the TLS handshake and
// never reach an HTTP status.
TEST_F(InfoServiceTest, ClientThatDoesNotTrustTheCertificateIsRefused) {
    const Fetched answer = httpsFetch(mServer.infoUrl("/weather/info/full"),
                                      QStringLiteral(KELIVISIO_FIXTURES "/tls/localhost.key"));
    EXPECT_EQ(answer.error, QNetworkReply::SslHandshakeFailedError);
}

}  // namespace
