// A camera picture against servers on loopback: it loads, follows a move that stays on https,
// and fails (an empty frame) on pictures that never end, drip, or whose address is not one.

#include "app/ui/camera_picture.h"
#include "app/ui/picture_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/jpeg_pictures.h"
#include "tests/support/streaming_https_server.h"

namespace {

using namespace std::chrono_literals;

const bool kTrustTestCa = (trustTestCa(), true);
// Read once, when the first picture loads: small limits keep the attacks short.
const bool kSmallLimits = (qputenv("KELIVISIO_MAX_PICTURE_BYTES", "1000000"),
                           qputenv("KELIVISIO_PICTURE_DEADLINE", "5"), true);

QByteArray fixturePicture() {
    QFile file(QString(KELIVISIO_FIXTURES) + "/weathercam-image-704x576-tie2-karkkila.jpg");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CameraPicture::State loadedState(const QString& address) {
    CameraPicture picture(address);
    picture.resize(704, 576);
    picture.show();
    EXPECT_TRUE(runEventsUntil([&] {
        return picture.state() == CameraPicture::State::loaded ||
               picture.state() == CameraPicture::State::failed;
    }));
    return picture.state();
}

TEST(CameraPicture, LoadsAndFollowsAMoveThatStaysOnHttps) {
    const QByteArray jpeg = fixturePicture();
    ASSERT_FALSE(jpeg.isEmpty());
    HttpsTestServer server([&](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        if (request.url().path() == "/weather/info/station/C0150201") {
            responder.write(jpeg, "image/jpeg");
            return;
        }
        responder.write(QByteArray(),
                        {{"Location", server.url("/weather/info/station/C0150201").toUtf8()}},
                        QHttpServerResponder::StatusCode::Found);
    });
    EXPECT_EQ(loadedState(server.url("/weather/info/station/C0150201")),
              CameraPicture::State::loaded);
    EXPECT_EQ(loadedState(server.url("/weather/info/station/C0150202")),
              CameraPicture::State::loaded);
}

struct HostileCase {
    std::string name;
    StreamingHttpsServer::Answer answer;
};

class HostilePicture : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePicture, FailsAndStopsTheTransfer) {
    StreamingHttpsServer server(GetParam().answer);
    EXPECT_EQ(loadedState(server.url("/weather/info/station/C0150201")),
              CameraPicture::State::failed);
    EXPECT_TRUE(runEventsUntil([&] { return server.openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePicture,
    testing::Values(
        HostileCase{"Endless",
                    {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n", QByteArray(65536, 'x')}},
        HostileCase{"Dripping", {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n", "x", 50ms}}),
    [](const auto& info) { return info.param.name; });

// Each scan of a JPEG is another pass over the whole picture: a body of thousands of scans would
// keep a decoder busy for minutes, so it fails unread.
TEST(CameraPicture, PictureOfTooManyScansFails) {
    const QByteArray jpeg = testing::jpegOfManyScans({704, 576}, 5000);
    ASSERT_LT(jpeg.size(), 1000000);
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(jpeg, "image/jpeg");
    });
    EXPECT_EQ(loadedState(server.url("/weather/info/station/C_many_scans")),
              CameraPicture::State::failed);
}

// Qt collapses dot segments, also encoded ones: such an id would fetch the folder above. An
// empty id would fetch the folder itself.
TEST(CameraPicture, IdMadeOfDotsOrEmptyIsNotFetched) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(fixturePicture(), "image/jpeg");
    });
    for (const QString id : {"", ".", "..", "..."}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(loadedState(server.url("/weather/info/station/") + id),
                  CameraPicture::State::failed);
    }
    EXPECT_EQ(loadedState(server.url("/weather/info/station/.a.")), CameraPicture::State::loaded);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].url.path(), "/weather/info/station/.a.");
}

}  // namespace

namespace {

QImage pictureOf(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    return picture;
}

TEST(PictureCache, PictureIsFreshForTenMinutes) {
    PictureCache cache;
    const QDateTime fetched(QDate(2026, 12, 16), QTime(7, 40), Qt::UTC);
    cache.insert("https://localhost/a", pictureOf(4, 4), fetched);
    EXPECT_TRUE(cache.find("https://localhost/a", fetched.addSecs(9 * 60 + 59)));
    EXPECT_FALSE(cache.find("https://localhost/a", fetched.addSecs(10 * 60)));
    // A stale picture is gone, also when asked again with an earlier time.
    EXPECT_FALSE(cache.find("https://localhost/a", fetched));
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PictureCache, KeepsToItsBytesLeastRecentlyUsedFirstOut) {
    const QImage picture = pictureOf(100, 100);
    PictureCache cache(3 * picture.sizeInBytes());
    const QDateTime now(QDate(2026, 12, 16), QTime(7, 40), Qt::UTC);
    cache.insert("a", picture, now);
    cache.insert("b", picture, now);
    cache.insert("c", picture, now);
    ASSERT_TRUE(cache.find("a", now));  // now the most recently used
    cache.insert("d", picture, now);
    EXPECT_TRUE(cache.find("a", now));
    EXPECT_FALSE(cache.find("b", now));
    EXPECT_TRUE(cache.find("c", now));
    EXPECT_TRUE(cache.find("d", now));
    EXPECT_EQ(cache.bytes(), 3 * picture.sizeInBytes());
    // Larger than the whole bound: not kept, and nothing else is pushed out for it.
    cache.insert("huge", pictureOf(400, 400), now);
    EXPECT_FALSE(cache.find("huge", now));
    EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
