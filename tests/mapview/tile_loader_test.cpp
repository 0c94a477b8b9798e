// A tile server is trusted with nothing: an endless body, a picture too large, silence and an
// answer that never ends each fail the tile, within the loader's limits.

#include "mapview/tile_loader.h"

#include <gtest/gtest.h>

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <optional>

#include "tests/mapview/tile_test_support.h"
#include "tests/support/jpeg_pictures.h"
#include "tests/support/streaming_https_server.h"

namespace mapview {
namespace {

using namespace std::chrono_literals;

constexpr int kDeadline = 120000;  // only so that a broken loader fails instead of hanging

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray pngOfSize(int width, int height) {
    // One bit a pixel: a large picture is quick to make and small to send.
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return pngOf(image);
}

StreamingHttpsServer::Answer pngAnswer(const QByteArray& png) {
    return {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                QByteArray::number(png.size()) + "\r\n",
            png, 0ms, 1};
}

// The outcome of one tile: loaded (its size), failed, or none yet.
struct Outcome {
    bool failed = false;
    QSize size;
    bool hasAlpha = false;
};

std::optional<Outcome> load(const QString& serverUrl, const TileLimits& limits) {
    testing::TrustingNetwork network;
    QTemporaryDir cacheFolder;
    TileLoader loader(&network, serverUrl, cacheFolder.path());
    loader.setLimits(limits);
    std::optional<Outcome> outcome;
    QObject::connect(&loader, &TileLoader::tileLoaded, [&](TileId, const QImage& image) {
        outcome = Outcome{false, image.size(), image.hasAlphaChannel()};
    });
    QObject::connect(&loader, &TileLoader::tileFailed, [&](TileId) {
        outcome = Outcome{true, {}};
    });
    loader.request({3, 4, 2});
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kDeadline));
    EXPECT_FALSE(loader.isLoading({3, 4, 2}));
    return outcome;
}

TEST(TileLoader, PicturesUpToTheSizeLimitLoadAndLargerOnesFailUndecoded) {
    const struct {
        int width;
        int height;
        bool loads;
    } cases[] = {
        {256, 256, true},   {1024, 1024, true},  {1025, 256, false},
        {256, 5000, false}, {5000, 5000, false},
    };
    for (const auto& [width, height, loads] : cases) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        StreamingHttpsServer server(pngAnswer(pngOfSize(width, height)));
        const auto outcome = load(server.url(), {});
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->failed, !loads);
        if (loads) {
            EXPECT_EQ(outcome->size, QSize(width, height));
        }
    }
}

// A tile says whether it has transparent pixels, whatever the format it came in: an opaque
// one fades in by blending pictures.
TEST(TileLoader, OpaqueTilesComeWithoutAlpha) {
    QImage withAlpha(256, 256, QImage::Format_ARGB32);
    withAlpha.fill(QColor(30, 60, 90));
    QImage holed = withAlpha;
    holed.setPixelColor(100, 100, QColor(30, 60, 90, 128));
    QImage palette = withAlpha.convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* name;
        QImage image;
        bool hasAlpha;
    } cases[] = {
        {"opaque_with_an_alpha_channel", withAlpha, false},
        {"one_pixel_half_transparent", holed, true},
        {"palette", palette, false},
        {"rgb", withAlpha.convertToFormat(QImage::Format_RGB888), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpsServer server(pngAnswer(pngOf(c.image)));
        const auto outcome = load(server.url(), {});
        ASSERT_TRUE(outcome.has_value());
        ASSERT_FALSE(outcome->failed);
        EXPECT_EQ(outcome->hasAlpha, c.hasAlpha);
    }
}

// A JPEG of thousands of scans keeps a decoder busy for seconds a megabyte; it fails unread, and
// the disk cache does not bring it back at the next start.
TEST(TileLoader, PictureOfTooManyScansFailsAndLeavesTheDiskCache) {
    const QByteArray jpeg = ::testing::jpegOfManyScans({256, 256}, 5000);
    StreamingHttpsServer server(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
         "Cache-Control: max-age=86400\r\nContent-Length: " +
             QByteArray::number(jpeg.size()) + "\r\n",
         jpeg, 0ms, 1});
    testing::TrustingNetwork network;
    QTemporaryDir cacheFolder;
    TileLoader loader(&network, server.url(), cacheFolder.path());
    bool failed = false;
    QObject::connect(&loader, &TileLoader::tileFailed, [&](TileId) { failed = true; });
    loader.request({3, 4, 2});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, kDeadline));
    EXPECT_FALSE(network.cache()->metaData(tileUrl(server.url(), {3, 4, 2})).isValid());
}

// Answers that never end on their own: only one of the loader's limits can end each.
struct EndlessAnswerCase {
    const char* name;
    StreamingHttpsServer::Answer answer;
    std::chrono::milliseconds silence;
    std::chrono::milliseconds deadline;
};

class EndlessAnswers : public ::testing::TestWithParam<EndlessAnswerCase> {};

TEST_P(EndlessAnswers, FailTheTile) {
    StreamingHttpsServer server(GetParam().answer);
    TileLimits limits;
    limits.silence = GetParam().silence;
    limits.deadline = GetParam().deadline;
    const auto outcome = load(server.url(), limits);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->failed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndlessAnswers,
    ::testing::Values(
        // Without a length, sent as fast as it is read: only the size cap can end it.
        EndlessAnswerCase{
            "BodyFailsAtTheSizeCap",
            {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", QByteArray(64 * 1024, 'x'), 0ms, 0},
            10min,
            10min},
        EndlessAnswerCase{"LengthOverTheCapFailsBeforeTheBody",
                          {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                           "5000000000\r\n",
                           QByteArray(1024, 'x'), 1min, 0},
                          10min,
                          10min},
        // A byte every 50 ms is never silence, and never ends.
        EndlessAnswerCase{
            "DripFailsAtTheDeadline",
            {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", QByteArray(1, 'x'), 50ms, 0},
            10min,
            500ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileLoader, SilenceFailsTheTile) {
    // Takes connections and says nothing, not even its half of the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TileLimits limits;
    limits.silence = 300ms;
    limits.deadline = 10min;
    const auto outcome =
        load(QStringLiteral("https://localhost:%1/").arg(silent.serverPort()), limits);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->failed);
}

}  // namespace
}  // namespace mapview
