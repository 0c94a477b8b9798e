// GETs against a real HTTPS server on loopback that the client trusts through
// KELIVISIO_EXTRA_CA_CERTS.

#include "net/http_get.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDiskCache>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "net/network_access.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"

namespace {

using namespace std::chrono_literals;

const bool kTrustTestCa = (trustTestCa(), true);

std::optional<net::TextAnswer> fetchText(const QUrl& url, const net::Headers& headers = {},
                                         const net::GetOptions& options = {}) {
    QObject context;
    std::optional<net::TextAnswer> answer;
    net::getText(
        url, headers, &context, [&](const net::TextAnswer& a) { answer = a; }, options);
    EXPECT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
    return answer;
}

quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when probe goes
}

std::string headerValue(const net::Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name),
                                                   Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct CharsetCase {
    std::string name;
    QByteArray body;
    QByteArray contentType;
    net::FetchError error;
    std::string text;
};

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

INSTANTIATE_TEST_SUITE_P(Cases, TextCharset, testing::ValuesIn(charsetCases()),
                         [](const auto& info) { return info.param.name; });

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

TEST(GetText, SendsHeadersAndClosesItsOwnConnection) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("{}"), "application/json");
    });
    const auto answer = fetchText(server.url("/x"), {{"X-Probe", "1"}}, {.ownConnection = true});
    ASSERT_TRUE(answer);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("x-probe"), "1");
    EXPECT_EQ(server.requests()[0].header("connection").toLower(), "close");
}

TEST(GetText, RefusedConnectionIsANetworkError) {
    const auto answer = fetchText(QUrl(QString("https://localhost:%1/x").arg(unusedPort())));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, net::FetchError::Network);
    EXPECT_NE(answer->errorText.find("refused"), std::string::npos) << answer->errorText;
    EXPECT_EQ(answer->statusCode, 0);
}

TEST(GetText, SilentServerTimesOut) {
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
    ASSERT_TRUE(runEventsUntil([&] { return server.requests().size() == 1; }));
    context.reset();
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
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(progress.back().first, picture.size());
    EXPECT_EQ(progress.back().second, std::optional<qint64>(picture.size()));
}

TEST(NetworkAccessManager, IsOneForTheProgram) {
    EXPECT_EQ(&net::networkAccessManager(), &net::networkAccessManager());
    EXPECT_EQ(net::networkAccessManager().parent(), QCoreApplication::instance());
}

}  // namespace

namespace {

// The map installs a disk cache on the shared manager for its tiles; answers fetched here must
// still come from the server every time, whatever cache headers it sends.
TEST(HttpGet, AnswersBypassTheTileDiskCache) {
    QTemporaryDir folder;
    auto* cache = new QNetworkDiskCache(&net::networkAccessManager());
    cache->setCacheDirectory(folder.path());
    QAbstractNetworkCache* before = net::networkAccessManager().cache();
    net::networkAccessManager().setCache(cache);
    int served = 0;
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        ++served;
        responder.write(QByteArray::number(served),
                        {{"Content-Type", "text/plain"}, {"Cache-Control", "max-age=3600"}});
    });
    const auto first = fetchText(server.url("/feed"));
    const auto second = fetchText(server.url("/feed"));
    net::networkAccessManager().setCache(before);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "1");
    EXPECT_EQ(second->body, "2");
    EXPECT_EQ(served, 2);
}

}  // namespace
