// GETs against a real HTTPS server on loopback that the client trusts through
// KELIVISIO_EXTRA_CA_CERTS.

#include "net/http_get.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDiskCache>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>

#include "net/network_access.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/streaming_https_server.h"

namespace {

using namespace std::chrono_literals;

// Calls trustTestCa() once during static initialisation, so it runs before any test below sends a
// request; the comma operator turns the call into a value that can initialise a namespace-scope
// constant.
const bool kTrustTestCa = (trustTestCa(), true);

// Starts getText with a local QObject as its context and spins the event loop until the callback
// has stored an answer. If the wait gives up, the EXPECT records a failure and the empty optional
// goes back to the caller's ASSERT. The context lives only for this call.
std::optional<net::TextAnswer> fetchText(const QUrl& url, const net::Headers& headers = {},
                                         const net::GetOptions& options = {}) {
    QObject context;
    std::optional<net::TextAnswer> answer;
    net::getText(
        url, headers, &context, [&](const net::TextAnswer& a) { answer = a; }, options);
    EXPECT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
    return answer;
}

// Listening on port 0 lets the system choose a free loopback port. The probe is closed when it
// goes out of scope, so a later connection to that port is expected to be refused.
quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when probe goes
}

// Header names are compared without regard to case, as HTTP treats them. The first match wins, and
// a missing header gives an empty string, the same as an empty value.
std::string headerValue(const net::Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name),
                                                   Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// One served body with its Content-Type, and the error and UTF-8 text that getText must turn it
// into.
struct CharsetCase {
    std::string name;
    QByteArray body;
    QByteArray contentType;
    net::FetchError error;
    std::string text;
};

// Without a charset, bytes that are valid UTF-8 pass unchanged, while lone high bytes are read as
// Latin-1, so each one becomes two UTF-8 bytes. A named ISO-8859-1 is obeyed even for valid UTF-8
// bytes: two input bytes become two characters and four output bytes. A named utf-8 with an
// invalid byte gives Undecodable and empty text.
std::vector<CharsetCase> charsetCases() {
    return {
        {"Utf8WithoutCharset",
         R"({"name": "Jyv)"
         "\xC3\xA4"
         R"(skyl)"
         "\xC3\xA4"
         R"("})",
         "application/json", net::FetchError::None,
         R"({"name": "Jyv)"
         "\xC3\xA4"
         R"(skyl)"
         "\xC3\xA4"
         R"("})"},
        {"Latin1WithoutCharset",
         R"({"name": "Jyv)"
         "\xE4"
         R"(skyl)"
         "\xE4"
         R"("})",
         "application/json", net::FetchError::None,
         R"({"name": "Jyv)"
         "\xC3\xA4"
         R"(skyl)"
         "\xC3\xA4"
         R"("})"},
        {"Utf8WithCharset", "\xC3\x85 b", "text/plain; charset=utf-8", net::FetchError::None,
         "\xC3\x85 b"},
        {"Latin1Charset", "\xC3\x85", "text/plain; charset=ISO-8859-1", net::FetchError::None,
         "\xC3\x83\xC2\x85"},
        {"BytesNotInNamedCharset", "\xE4", "text/plain; charset=utf-8",
         net::FetchError::Undecodable, ""},
    };
}

class TextCharset : public testing::TestWithParam<CharsetCase> {};

// Besides the decoding, checks that the status stays 200 even when decoding fails, and that the
// Content-Type comes back in the headers exactly as it was sent.
TEST_P(TextCharset, DecodesTheBody) {
    const CharsetCase& c = GetParam();
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(c.body, c.contentType);
    });
    const auto answer = fetchText(server.url("/text"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, c.error) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(answer->body, c.text);
    EXPECT_EQ(headerValue(answer->headers, "content-type"), c.contentType.toStdString());
}

// Each case's name becomes the test's suffix, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, TextCharset, testing::ValuesIn(charsetCases()),
                         [](const auto& info) { return info.param.name; });

// ok() describes the transfer, not the HTTP status: a 404 with a body is a successful answer whose
// status is 404.
TEST(GetText, ErrorStatusIsAnAnswerWithItsBody) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("no such place"), "text/plain",
                        QHttpServerResponder::StatusCode::NotFound);
    });
    const auto answer = fetchText(server.url("/missing"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok()) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 404);
    EXPECT_EQ(answer->body, "no such place");
}

// Whatever Qt makes of a status (400 is its "protocol" error, 407 a "proxy" one), a complete
// answer with a status is an answer; a 3xx is not followed.
class TextStatus : public testing::TestWithParam<int> {};

// The handler uses `server` by reference; this works because it runs only when a request arrives,
// after construction. Each reply carries a Location to /elsewhere, which answers "moved here",
// plus both authentication challenges, so a followed redirect or a retry would show in the body or
// the request count.
TEST_P(TextStatus, IsAnAnswerAndNoRedirectIsFollowed) {
    const int status = GetParam();
    HttpsTestServer server([&](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        if (request.url().path() == "/elsewhere") {
            responder.write(QByteArray("moved here"), "text/plain");
            return;
        }
        // A 204 reply carries no body, so none is sent for it and none is expected back.
        const QByteArray body = status == 204 ? QByteArray() : QByteArray("status body");
        responder.write(body,
                        {{"Content-Type", "text/plain"},
                         {"Location", server.url("/elsewhere").toUtf8()},
                         {"WWW-Authenticate", "Basic realm=\"x\""},
                         {"Proxy-Authenticate", "Basic realm=\"x\""}},
                        static_cast<QHttpServerResponder::StatusCode>(status));
    });
    const auto answer = fetchText(server.url("/feed"), {}, {.ownConnection = true});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, net::FetchError::None) << answer->errorText;
    EXPECT_EQ(answer->statusCode, status);
    EXPECT_EQ(answer->body, status == 204 ? "" : "status body");
    // Exactly one request reached the server: no redirect was followed and no retry was made after
    // a challenge.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Covers success, no content, both common redirects, client errors including the two
// authentication ones, and server errors.
INSTANTIATE_TEST_SUITE_P(Statuses, TextStatus,
                         testing::Values(200, 204, 301, 302, 400, 401, 404, 407, 418, 429, 500,
                                         503));

// A picture may move, as long as it stays on https.
TEST(GetBytes, FollowsAnHttpsRedirectWhenAsked) {
    // /picture answers 302 with a Location on the same https server. When redirects are followed,
    // the answer is the second reply's status and body.
    HttpsTestServer server([&](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        if (request.url().path() == "/moved") {
            responder.write(QByteArray("picture"), "image/jpeg");
            return;
        }
        responder.write(QByteArray(), {{"Location", server.url("/moved").toUtf8()}},
                        QHttpServerResponder::StatusCode::Found);
    });
    QObject context;
    std::optional<net::BytesAnswer> answer;
    // The empty fourth argument is the progress callback, which is unused here.
    net::getBytes(server.url("/picture"), {}, &context, {},
                  [&](const net::BytesAnswer& a) { answer = a; }, {.followHttpsRedirects = true});
    ASSERT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->ok()) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(answer->body, "picture");
}

// Qt adds "Cache-Control: no-cache" and "Pragma: no-cache" when a request asks to bypass a
// cache; ours go through a manager without one and carry only what the caller gave.
TEST(HttpGet, RequestsCarryNoCacheHeaders) {
    // One request uses its own connection through getText and one uses the default getBytes path,
    // so both ways of sending are checked for cache headers.
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("{}"), "application/json");
    });
    ASSERT_TRUE(fetchText(server.url("/feed"), {}, {.ownConnection = true}));
    QObject context;
    bool done = false;
    net::getBytes(server.url("/picture"), {}, &context, {},
                  [&](const net::BytesAnswer&) { done = true; });
    ASSERT_TRUE(runEventsUntil([&] { return done; }));
    // There must be exactly two requests, or the loop below would check the wrong set.
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("cache-control"), "") << request.url.toString().toStdString();
        EXPECT_EQ(request.header("pragma"), "") << request.url.toString().toStdString();
    }
}

// A request that asks for a connection of its own (the feed, the place search) never rides on
// one that pictures from the same host keep alive: not after them, not between them, not beside
// them.
TEST(HttpGet, OwnConnectionIsNeverOneOpenedForAnotherRequest) {
    HttpsTestServer server([](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        if (request.url().path() == "/feed")
            responder.write(QByteArray("{}"), "application/json");
        else
            responder.write(QByteArray("picture"), "image/jpeg");
    });
    QObject context;
    int pending = 0;
    // `pending` goes up before each request and down in its callback, so zero means every request
    // sent so far has been answered.
    const auto picture = [&] {
        ++pending;
        net::getBytes(server.url("/picture"), {}, &context, {},
                      [&](const net::BytesAnswer&) { --pending; });
    };
    const auto feed = [&] {
        ++pending;
        net::getText(server.url("/feed"), {}, &context, [&](const net::TextAnswer&) { --pending; },
                     {.ownConnection = true});
    };
    // Each round sends two pictures alone to open connections that stay alive, then a feed after
    // them, then a feed while two pictures are in flight. Three rounds make six feeds and twelve
    // pictures.
    for (int round = 0; round < 3; ++round) {
        picture();
        picture();
        ASSERT_TRUE(runEventsUntil([&] { return pending == 0; }));
        feed();
        ASSERT_TRUE(runEventsUntil([&] { return pending == 0; }));
        picture();
        feed();
        picture();
        ASSERT_TRUE(runEventsUntil([&] { return pending == 0; }));
    }

    // Requests are grouped by the connection the server saw them on.
    std::map<int, std::vector<std::string>> pathsOfConnection;
    int feeds = 0;
    int pictures = 0;
    for (const auto& request : server.requests()) {
        const std::string path = request.url.path().toStdString();
        pathsOfConnection[request.connection].push_back(path);
        (path == "/feed" ? feeds : pictures) += 1;
    }
    // Two feeds per round times three rounds.
    ASSERT_EQ(feeds, 6);
    int pictureConnections = 0;
    // Any connection that carried a feed must have carried nothing else, and only that one feed.
    for (const auto& [connection, paths] : pathsOfConnection) {
        if (std::find(paths.begin(), paths.end(), "/feed") != paths.end())
            EXPECT_EQ(paths, std::vector<std::string>{"/feed"}) << "connection " << connection;
        else
            ++pictureConnections;
    }
    // The pictures did keep their connections alive, or the test would prove nothing.
    EXPECT_LT(pictureConnections, pictures);
}

// `answer` is the script the streaming server plays; `errorText` is a fragment searched for with
// find.
struct LimitCase {
    std::string name;
    StreamingHttpsServer::Answer answer;
    net::GetOptions options;
    net::FetchError error;
    std::string errorText;  // a part of it
};

// qCompress puts a 4-byte length in front of the zlib stream. Dropping it leaves the zlib data
// that an HTTP "deflate" body carries.
QByteArray deflated(const QByteArray& bytes) {
    return qCompress(bytes).mid(4);  // a zlib stream, without Qt's length prefix
}

// Dripping sends a byte every 20 ms, so the 10 s silence timeout never fires, but the 300 ms
// overall deadline does. Endless goes past 1 << 20 = 1048576 bytes, the number in its message.
// CompressedBomb inflates to 4 << 20 bytes, above the cap, so the check has to count bytes after
// decompression. JustUnderTheCap expects a body of exactly 4000 bytes, equal to maxBytes, to be
// accepted.
std::vector<LimitCase> limitCases() {
    const QByteArray text = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    return {
        // One byte now and then keeps the silence rule quiet, but not the deadline.
        {"Dripping",
         {text, "x", 20ms, 0},
         {.transferTimeout = 10s, .deadline = 300ms},
         net::FetchError::TimedOut,
         "timed out: not complete after 300 ms"},
        {"Endless",
         {text, QByteArray(64 * 1024, 'x'), 0ms, 0},
         {.transferTimeout = 10s, .maxBytes = 1 << 20},
         net::FetchError::TooLarge,
         "more than the limit of 1048576 bytes"},
        // Counted after decompression: 4 MB of zeros are a few kB on the wire.
        {"CompressedBomb",
         {text + "Content-Encoding: deflate\r\n", deflated(QByteArray(4 << 20, '0')), 0ms, 1},
         {.transferTimeout = 10s, .maxBytes = 1 << 20},
         net::FetchError::TooLarge,
         "is too large"},
        {"JustUnderTheCap",
         {text, QByteArray(1000, 'x'), 0ms, 4},
         {.transferTimeout = 10s, .deadline = 60s, .maxBytes = 4000},
         net::FetchError::None,
         ""},
    };
}

class TransferLimit : public testing::TestWithParam<LimitCase> {};

// The same script and options go through getText and then getBytes, so both entry points must
// enforce the limits the same way.
TEST_P(TransferLimit, StopsTheTransfer) {
    const LimitCase& c = GetParam();
    StreamingHttpsServer server(c.answer);
    const auto text = fetchText(server.url("/feed"), {}, c.options);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->error, c.error) << text->errorText;
    // For the successful case the fragment is empty, and find always matches an empty string.
    EXPECT_NE(text->errorText.find(c.errorText), std::string::npos) << text->errorText;

    QObject context;
    std::optional<net::BytesAnswer> bytes;
    net::getBytes(
        server.url("/picture"), {}, &context, {}, [&](const net::BytesAnswer& a) { bytes = a; },
        c.options);
    ASSERT_TRUE(runEventsUntil([&] { return bytes.has_value(); }));
    EXPECT_EQ(bytes->error, c.error) << bytes->errorText;
    // A failed transfer hands back no partial body.
    EXPECT_EQ(bytes->body.size(), c.error == net::FetchError::None ? 4000 : 0);
    // The server sees the connection go.
    EXPECT_TRUE(runEventsUntil([&] { return server.openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferLimit, testing::ValuesIn(limitCases()),
                         [](const auto& info) { return info.param.name; });

TEST(GetText, SendsHeadersAndClosesItsOwnConnection) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("{}"), "application/json");
    });
    // An own-connection request must still carry the caller's headers and must ask the server to
    // close the connection afterwards.
    const auto answer = fetchText(server.url("/x"), {{"X-Probe", "1"}}, {.ownConnection = true});
    ASSERT_TRUE(answer);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("x-probe"), "1");
    EXPECT_EQ(server.requests()[0].header("connection").toLower(), "close");
}

TEST(GetText, RefusedConnectionIsANetworkError) {
    // A refused connection has no reply, so the status stays 0 and the error is Network rather
    // than a status.
    const auto answer = fetchText(QUrl(QString("https://localhost:%1/x").arg(unusedPort())));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, net::FetchError::Network);
    EXPECT_NE(answer->errorText.find("refused"), std::string::npos) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 0);
}

TEST(GetText, SilentServerTimesOut) {
    // keep() holds the responder without answering, so the client sees an open connection that
    // stays silent until the 200 ms transfer timeout ends it.
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        server.keep(std::move(responder));
    });
    const auto answer = fetchText(server.url("/slow"), {}, {.transferTimeout = 200ms});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, net::FetchError::TimedOut);
    EXPECT_NE(answer->errorText.find("timed out"), std::string::npos) << answer->errorText;
}

TEST(GetText, NoCallbackAfterTheContextIsGone) {
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        server.keep(std::move(responder));
    });
    bool called = false;
    auto context = std::make_unique<QObject>();
    net::getText(server.url("/x"), {}, context.get(),
                 [&](const net::TextAnswer&) { called = true; });
    // Waits until the request is really in flight, so the context is destroyed while an answer is
    // still pending.
    ASSERT_TRUE(runEventsUntil([&] { return server.requests().size() == 1; }));
    context.reset();
    // One pass of the event loop gives any delivery that was already queued a chance to run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(GetBytes, PictureArrivesWithProgress) {
    QFile file(QString(KELIVISIO_FIXTURES) + "/weathercam-image-704x576-tie2-karkkila.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray picture = file.readAll();
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(picture, "image/jpeg");
    });
    QObject context;
    // Each entry is (received, total); total is empty when the size is not known.
    std::vector<std::pair<qint64, std::optional<qint64>>> progress;
    std::optional<net::BytesAnswer> answer;
    net::getBytes(
        server.url("/weather/info/station/C0150201"), {}, &context,
        [&](qint64 received, std::optional<qint64> total) {
            progress.emplace_back(received, total);
        },
        [&](const net::BytesAnswer& a) { answer = a; });
    ASSERT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->ok()) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(answer->body, picture);
    ASSERT_FALSE(progress.empty());
    // Received counts may repeat but must never go back.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    // The last report covers the whole picture, and by then the total is known and equal to it.
    EXPECT_EQ(progress.back().first, picture.size());
    EXPECT_EQ(progress.back().second, std::optional<qint64>(picture.size()));
}

// Each accessor returns one shared manager, the two are distinct, and both are children of the
// application object, so they are destroyed with it.
TEST(NetworkAccessManager, OneForTilesAndOneForAnswers) {
    EXPECT_EQ(&net::networkAccessManager(), &net::networkAccessManager());
    EXPECT_EQ(&net::tileNetworkAccessManager(), &net::tileNetworkAccessManager());
    EXPECT_NE(&net::networkAccessManager(), &net::tileNetworkAccessManager());
    EXPECT_EQ(net::networkAccessManager().parent(), QCoreApplication::instance());
    EXPECT_EQ(net::tileNetworkAccessManager().parent(), QCoreApplication::instance());
}

}  // namespace

namespace {

// The map installs a disk cache on the tile manager; answers fetched here must still come from
// the server every time, whatever cache headers it sends.
TEST(HttpGet, AnswersBypassTheTileDiskCache) {
    QTemporaryDir folder;
    // Parented to the tile manager, so the cache is freed with it.
    auto* cache = new QNetworkDiskCache(&net::tileNetworkAccessManager());
    cache->setCacheDirectory(folder.path());
    QAbstractNetworkCache* before = net::tileNetworkAccessManager().cache();
    net::tileNetworkAccessManager().setCache(cache);
    EXPECT_EQ(net::networkAccessManager().cache(), nullptr);
    int served = 0;
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        ++served;
        // The body is the running count of served requests, and max-age=3600 would let a cache
        // reuse the first reply. A second body of "2" shows the second fetch went to the server.
        responder.write(QByteArray::number(served),
                        {{"Content-Type", "text/plain"}, {"Cache-Control", "max-age=3600"}});
    });
    const auto first = fetchText(server.url("/feed"));
    const auto second = fetchText(server.url("/feed"));
    // The tile manager's cache is restored before the ASSERT below, which returns early on
    // failure, so later tests still see the cache it had before.
    net::tileNetworkAccessManager().setCache(before);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "1");
    EXPECT_EQ(second->body, "2");
    EXPECT_EQ(served, 2);
}

}  // namespace
