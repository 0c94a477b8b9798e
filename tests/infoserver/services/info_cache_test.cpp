// The feed and the pictures are made once per data period and served from memory, plain or
// gzip, with the headers that let clients and caching proxies keep them and ask again cheaply.

#include <gtest/gtest.h>

#include <zlib.h>

#include "infoserver/feed/demo_feed.h"
#include "infoserver/http/cached_answer.h"
#include "infoserver/http/http_date.h"
#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::feed;
using namespace infoserver::http;

namespace {

// windowBits 15 + 16 makes zlib accept only a gzip wrapper. Output is collected in 64 KiB passes,
// so a 100 KiB result takes two passes. Any result other than a complete stream, including
// truncated input or bad data, gives an empty array.
QByteArray gunzip(const QByteArray& gzip) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    int result = Z_OK;
    // inflate returns Z_OK while it makes progress, Z_STREAM_END at the end, and an error or
    // Z_BUF_ERROR otherwise; each of these ends the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

class InfoCacheTest : public testing::Test {
protected:
    InfoCacheTest() {
        // The clock reads mNow on every call, so a test moves the demo's time just by assigning
        // mNow.
        mDemo.setClock([this] { return mNow; });
    }
    Fetched get(const QString& path, const Headers& headers = {}) {
        return httpsFetch(mServer.infoUrl(path), {}, "GET", headers);
    }

    // 3 minutes into a 10-minute step.
    QDateTime mNow = QDateTime::fromString("2026-12-16T07:43:00Z", Qt::ISODate);
    // mDemo is declared before mServer because the server is built over it and keeps using it.
    DemoFeed mDemo{testDataFolder()};
    InProcessServer mServer{mDemo};
};

const QString kFeed = QStringLiteral("/weather/info/full");
const QString kPicture = QStringLiteral("/weather/info/station/C0150200");
const Headers kPlain{{"Accept-Encoding", "identity"}};

// The step starts at 07:40 and ends at 07:50, so max-age is 420 at 07:43 and 360 at 07:44, while
// Last-Modified stays at the step's start. mNow is moved back after each path, so the picture is
// fetched at 07:43 too.
TEST_F(InfoCacheTest, WithinAPeriodTheSameBytesWithTheirCachingHeaders) {
    for (const QString& path : {kFeed, kPicture}) {
        SCOPED_TRACE(path.toStdString());
        const Fetched first = get(path, kPlain);
        ASSERT_EQ(first.status, 200);
        mNow = mNow.addSecs(60);
        const Fetched second = get(path, kPlain);
        EXPECT_EQ(second.body, first.body);
        EXPECT_EQ(second.header("ETag"), first.header("ETag"));
        EXPECT_TRUE(first.header("ETag").startsWith('"')) << first.header("ETag").toStdString();
        EXPECT_EQ(second.header("Last-Modified"), "Wed, 16 Dec 2026 07:40:00 GMT");
        // Until the step ends at 07:50.
        EXPECT_EQ(first.header("Cache-Control"), "public, max-age=420");
        EXPECT_EQ(second.header("Cache-Control"), "public, max-age=360");
        EXPECT_TRUE(second.header("Content-Encoding").isEmpty());
        mNow = mNow.addSecs(-60);
    }
    EXPECT_EQ(runFeedCheck(get(kFeed, kPlain).body).exitCode, 0);
}

// A tag in a list, a weak tag, and the gzip copy's own tag all count as matches. A date at or
// after 07:40 counts as current; an earlier or unparsable date does not.
TEST_F(InfoCacheTest, ConditionalRequestsForTheCurrentCopyGet304) {
    for (const QString& path : {kFeed, kPicture}) {
        SCOPED_TRACE(path.toStdString());
        const Fetched plain = get(path, kPlain);
        const Fetched gzip = get(path, {{"Accept-Encoding", "gzip"}});
        const QByteArray etag = plain.header("ETag");
        const struct {
            Headers request;
            int status;
        } cases[] = {
            {{{"If-None-Match", etag}}, 304},
            {{{"If-None-Match", "\"other\", " + etag}}, 304},
            {{{"If-None-Match", "W/" + etag}}, 304},
            {{{"If-None-Match", gzip.header("ETag")}, {"Accept-Encoding", "gzip"}}, 304},
            {{{"If-None-Match", "\"other\""}}, 200},
            {{{"If-Modified-Since", "Wed, 16 Dec 2026 07:40:00 GMT"}}, 304},
            {{{"If-Modified-Since", "Wed, 16 Dec 2026 07:45:00 GMT"}}, 304},
            {{{"If-Modified-Since", "Wed, 16 Dec 2026 07:39:59 GMT"}}, 200},
            {{{"If-Modified-Since", "yesterday"}}, 200},
            // An ETag that does not match wins over a date that would.
            {{{"If-None-Match", "\"other\""},
              {"If-Modified-Since", "Wed, 16 Dec 2026 07:40:00 GMT"}},
             200},
        };
        for (const auto& [request, status] : cases) {
            // Traces the case by its first header's value.
            SCOPED_TRACE(request.first().second.toStdString());
            const Fetched answer = get(path, request);
            EXPECT_EQ(answer.status, status);
            if (status == 304) {
                EXPECT_TRUE(answer.body.isEmpty());
                EXPECT_FALSE(answer.header("ETag").isEmpty());
                // mNow stays at 07:43 here, so a 304 carries the same 420 seconds as a full
                // answer.
                EXPECT_EQ(answer.header("Cache-Control"), "public, max-age=420");
            }
        }
    }
}

TEST_F(InfoCacheTest, GzipAnswersDecompressToThePlainBytes) {
    const Fetched plain = get(kFeed, kPlain);
    // Each gzip answer must carry its own ETag and Vary, be under a quarter of the plain size, and
    // inflate back to exactly the plain bytes.
    for (const QByteArray acceptEncoding : {"gzip", "gzip, deflate", "br;q=1.0, gzip;q=0.8"}) {
        SCOPED_TRACE(acceptEncoding.toStdString());
        const Fetched gzip = get(kFeed, {{"Accept-Encoding", acceptEncoding}});
        EXPECT_EQ(gzip.header("Content-Encoding"), "gzip");
        EXPECT_EQ(gzip.header("Vary"), "Accept-Encoding");
        EXPECT_NE(gzip.header("ETag"), plain.header("ETag"));
        EXPECT_LT(gzip.body.size() * 4, plain.body.size());
        EXPECT_EQ(gunzip(gzip.body), plain.body);
    }
    // A quality of 0 refuses gzip, so the plain bytes come back.
    EXPECT_EQ(get(kFeed, {{"Accept-Encoding", "gzip;q=0"}}).body, plain.body);
    // Qt's client asks for gzip by itself and decompresses, as the application's does.
    const Fetched automatic = httpsFetch(mServer.infoUrl(kFeed));
    EXPECT_EQ(automatic.body, plain.body);
    EXPECT_EQ(runFeedCheck(automatic.body).exitCode, 0);
    // Pictures are JPEG: not compressed again.
    EXPECT_TRUE(get(kPicture, {{"Accept-Encoding", "gzip"}}).header("Content-Encoding").isEmpty());
}

TEST_F(InfoCacheTest, NewBytesWhenThePeriodEnds) {
    for (const QString& path : {kFeed, kPicture}) {
        SCOPED_TRACE(path.toStdString());
        mNow = QDateTime::fromString("2026-12-16T07:49:59Z", Qt::ISODate);
        const Fetched before = get(path, kPlain);
        // At 07:49:59 one second of the step is left; one second later a new period starts with a
        // full 600 seconds, new bytes and a new ETag.
        EXPECT_EQ(before.header("Cache-Control"), "public, max-age=1");
        mNow = mNow.addSecs(1);
        const Fetched after = get(path, kPlain);
        EXPECT_NE(after.body, before.body);
        EXPECT_NE(after.header("ETag"), before.header("ETag"));
        EXPECT_EQ(after.header("Last-Modified"), "Wed, 16 Dec 2026 07:50:00 GMT");
        EXPECT_EQ(after.header("Cache-Control"), "public, max-age=600");
        // The client's copy of the last period is no longer current.
        EXPECT_EQ(get(path, {{"If-None-Match", before.header("ETag")}}).status, 200);
        if (path == kFeed) {
            EXPECT_EQ(runFeedCheck(after.body).exitCode, 0);
        }
    }
}

// Dates are written in the fixed GMT form with weekday and month names; a date without a time of
// day does not parse.
TEST(HttpDate, WrittenAndReadAsHttpSays) {
    const QDateTime time = QDateTime::fromString("2026-03-01T07:04:05Z", Qt::ISODate);
    EXPECT_EQ(httpDate(time), "Sun, 01 Mar 2026 07:04:05 GMT");
    EXPECT_EQ(parseHttpDate("Sun, 01 Mar 2026 07:04:05 GMT"), time);
    EXPECT_FALSE(parseHttpDate("Sun, 01 Mar 2026").isValid());
}

}  // namespace
