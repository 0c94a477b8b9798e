// The poller against a real HTTPS server on loopback: its trace lines, what it hands on, and
// that it goes on polling after every kind of failure.

#include "app/data/WebLoadinginBackground.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/streaming_https_server.h"
#include "tests/support/trace_capture.h"

namespace {

using namespace std::chrono_literals;

// The comma operator turns the call into a bool initializer, so trustTestCa runs once at load
// time, before any test makes an HTTPS request.
const bool kTrustTestCa = (trustTestCa(), true);
const QString kFeedPath = "/weather/info/full";

// Counts exact matches only, with no patterns.
std::size_t countOf(const std::vector<std::string>& messages, const std::string& message) {
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

// "A*B" matches a message that starts with A and holds B after it; without "*", equality.
bool matches(const std::string& message, const std::string& pattern) {
    // Only the first '*' splits. "Error: *timed out" matches "Error: request timed out: ..."
    // because the message starts with "Error: " and "timed out" is found after it.
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos)
        return message == pattern;
    const std::string head = pattern.substr(0, star);
    // Searching from the end of the head keeps the tail from matching inside the head.
    return message.starts_with(head) &&
           message.find(pattern.substr(star + 1), head.size()) != std::string::npos;
}

TEST(WebLoadingAtBackground, HandsOnAnObjectWithTheTraceLinesInOrder) {
    // The string splits around escaped multibyte UTF-8 bytes, and the header below names no
    // charset, so the bytes must still be read as UTF-8 to match the expected text.
    const QByteArray body = R"({"stations": {}, "cameras": [], "town": "Jyv)"
                            "\xC3\xA4"
                            R"(skyl)"
                            "\xC3\xA4"
                            R"(", "n": [1, 2.5]})";
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(body, "application/json");  // no charset, as common servers send it
    });
    const std::string url = server.url(kFeedPath).toStdString();
    std::vector<Json> received;

    // The poller is destroyed inside the scope below, before finish(), so any lines from its
    // shutdown are captured too.
    TraceCapture capture;
    {
        // With a 600-second interval only one cycle can run while the test waits.
        WebLoadingAtBackground poller(url, 600,
                                      [&](const Json& data) { received.push_back(data); });
        poller.startBackgroundFetch();
        EXPECT_TRUE(runEventsUntil([&] { return !received.empty(); }));
    }
    capture.finish();

    // The trace form leaves keys and strings unquoted.
    const std::string text =
        "{stations: {}, cameras: [], town: Jyv\xC3\xA4skyl\xC3\xA4, n: [1, 2.5]}";
    // The "Received data" line appears twice for one answer, while the receiver is called once.
    const std::vector<std::string> expected = {
        "Starting to poll (Interval: 600 sec) " + url + " ....",
        "[BG Fetching] at top of while ...",
        "[BG Fetching] Fetching " + url + " ..",
        "[BG Fetching] Got response: RC: 200 ..",
        "[BG Fetching] Sending data from " + url + " ..",
        "[BG Worker got] listen starting.............................",
        "[BG Worker got] Received data: " + text + " ..... ",
        "[BG Worker got] Received data: " + text + " ..... ",
    };
    EXPECT_EQ(capture.messages(), expected);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Json::parse(body.toStdString()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].url.path(), kFeedPath);
    // The request asks the server to close the connection; the header value is compared in lower
    // case.
    EXPECT_EQ(server.requests()[0].header("connection").toLower(), "close");
}

// The caller's lines after the start come before the first cycle's, which still needs no pause.
TEST(WebLoadingAtBackground, FirstCycleBeginsOnTheNextTurnOfTheEventLoop) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("{}"), "application/json");
    });
    const std::string url = server.url(kFeedPath).toStdString();
    bool received = false;
    TraceCapture capture;
    {
        WebLoadingAtBackground poller(url, 600, [&](const Json&) { received = true; });
        poller.startBackgroundFetch();
        // Right after the start only the start line exists, so no part of the first cycle has run
        // yet.
        EXPECT_EQ(
            capture.messages(),
            (std::vector<std::string>{"Starting to poll (Interval: 600 sec) " + url + " ...."}));
        EXPECT_TRUE(runEventsUntil([&] { return received; }));
    }
    capture.finish();
    const std::vector<std::string> messages = capture.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[1], "[BG Fetching] at top of while ...");
    EXPECT_EQ(messages[2], "[BG Fetching] Fetching " + url + " ..");
    // One request, since the second cycle is 600 seconds away.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(WebLoadingAtBackground, ShortLineShowsTheFirst140WholeCharacters) {
    // "{name: " is 7 characters; the 140th is then a 3-byte euro sign, the 141st an a-umlaut.
    const QString longName = QString(131, 'a') + QString::fromUtf8("\xE2\x82\xAC\xC3\xA4xyz");
    struct Case {
        const char* name;
        QByteArray body;
        QString head;
    };
    const std::vector<Case> cases = {
        {"empty object", "{}", "{}"},
        {"cut between multibyte characters", R"({"name": ")" + longName.toUtf8() + R"("})",
         ("{name: " + longName + "}").left(140)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
            responder.write(c.body, "application/json; charset=utf-8");
        });
        bool received = false;
        TraceCapture capture;
        {
            WebLoadingAtBackground poller(server.url(kFeedPath).toStdString(), 600,
                                          [&](const Json&) { received = true; });
            poller.startBackgroundFetch();
            EXPECT_TRUE(runEventsUntil([&] { return received; }));
        }
        capture.finish();
        const std::vector<std::string> messages = capture.messages();
        ASSERT_GE(messages.size(), 2u);
        // The last line is the received-data line with the shortened text.
        EXPECT_EQ(messages.back(),
                  "[BG Worker got] Received data: " + c.head.toStdString() + " ..... ");
    }
}

// The next cycle begins the interval after the last one ended, whatever its answer was. An
// answer goes out before its cycle ends, so no request may come sooner than the interval after
// the answer before it was sent.
TEST(WebLoadingAtBackground, TakesTheWholePauseBetweenCycles) {
    using Clock = std::chrono::steady_clock;
    // Two seconds keeps the test short while still measuring a real pause.
    constexpr auto kInterval = 2s;
    std::vector<Clock::time_point> requested;
    std::vector<Clock::time_point> answered;
    HttpsTestServer server([&](const QHttpServerRequest&, QHttpServerResponder& responder) {
        requested.push_back(Clock::now());
        // The 2nd and 4th requests get 404, so failing cycles alternate with good ones and each
        // kind must wait out the pause.
        if (requested.size() % 2 == 0) {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
        } else {
            responder.write(QByteArray("{}"), "application/json");
        }
        answered.push_back(Clock::now());
    });
    int received = 0;
    TraceCapture quiet;
    {
        WebLoadingAtBackground poller(server.url(kFeedPath).toStdString(),
                                      static_cast<int>(kInterval.count()),
                                      [&](const Json&) { ++received; });
        poller.startBackgroundFetch();
        // At least four requests, so the test runs for at least six seconds of pauses.
        EXPECT_TRUE(runEventsUntil([&] { return requested.size() >= 4; }));
    }
    quiet.finish();
    // Only the 1st and 3rd answers, both 200, reach the receiver.
    EXPECT_EQ(received, 2);
    for (std::size_t i = 1; i < requested.size(); ++i) {
        // Each request is measured from when the previous answer was written, which is earlier
        // than when the poller finished reading it.
        EXPECT_GE(requested[i] - answered[i - 1], kInterval)
            << "cycle " << i << " began "
            << std::chrono::duration<double, std::milli>(requested[i] - answered[i - 1]).count()
            << " ms after the answer before it";
    }
}

// What the server does with the feed request.
enum class Peer { Answers, Refuses, NeverAnswers, Streams };

struct FailureCase {
    std::string name;
    Peer peer;
    int status = 200;
    QByteArray body = {};
    QByteArray contentType = "application/json";
    std::vector<std::string> lines = {};       // after "Fetching", up to the next cycle
    StreamingHttpsServer::Answer stream = {};  // Peer::Streams
    // Long enough that a busy machine cannot make an answer silent; short where silence is
    // the case.
    std::chrono::milliseconds silence = 10s;
    // Bounds the whole answer even while bytes keep coming. The default is 60 s, and Drips lowers
    // it to 600 ms.
    std::chrono::milliseconds deadline = 60s;
};

// Every status but 200 ends the cycle with the status line alone; a 3xx is not followed.
std::vector<FailureCase> statusCases() {
    std::vector<FailureCase> cases;
    // Covers no-content, redirects, client and server errors.
    for (int status : {204, 301, 302, 400, 401, 404, 407, 418, 429, 500, 503}) {
        cases.push_back(
            {.name = "Status" + std::to_string(status),
             .peer = Peer::Answers,
             .status = status,
             .body = status == 204 ? "" : "{}",
             .lines = {"[BG Fetching] Got response: RC: " + std::to_string(status) + " .."}});
    }
    return cases;
}

std::vector<FailureCase> failureCases() {
    // Beyond bad statuses: a 200 whose body is not a JSON object, not JSON, cut short, or bytes
    // invalid for the named charset; a refused connection; 300 ms of silence; an answer never
    // complete within 600 ms; and one that passes the 100000-byte limit given to the poller.
    return {
        {.name = "NotFound",
         .peer = Peer::Answers,
         .status = 404,
         .body = "{}",
         .lines = {"[BG Fetching] Got response: RC: 404 .."}},
        {.name = "ServerErrorWithJunk",
         .peer = Peer::Answers,
         .status = 500,
         .body = "\xFF\xFE oops",
         .contentType = "text/plain; charset=utf-8",
         .lines = {"[BG Fetching] Got response: RC: 500 .."}},
        {.name = "EmptyArray",
         .peer = Peer::Answers,
         .body = "[]",
         .lines = {"[BG Fetching] Got response: RC: 200 ..", "Error: *not a JSON object"}},
        {.name = "NotJson",
         .peer = Peer::Answers,
         .body = "<html>busy</html>",
         .lines = {"[BG Fetching] Got response: RC: 200 ..", "Error: *not valid JSON"}},
        {.name = "CutJson",
         .peer = Peer::Answers,
         .body = R"({"stations": {"Porvoo": )",
         .lines = {"[BG Fetching] Got response: RC: 200 ..", "Error: *not valid JSON"}},
        {.name = "BytesNotInNamedCharset",
         .peer = Peer::Answers,
         .body = "{\"town\": \"Jyv\xE4skyl\xE4\"}",
         .contentType = "application/json; charset=utf-8",
         .lines = {"[BG Fetching] Got response: RC: 200 ..", "Error: *not valid utf-8"}},
        {.name = "ConnectionRefused",
         .peer = Peer::Refuses,
         .lines = {"Error: Connection refused"}},
        {.name = "ServerNeverAnswers",
         .peer = Peer::NeverAnswers,
         .lines = {"Error: *timed out: no data for 300 ms"},
         .silence = 300ms},
        // A byte now and then would keep the silence rule quiet for ever.
        {.name = "Drips",
         .peer = Peer::Streams,
         .lines = {"Error: *timed out: not complete after 600 ms"},
         .stream = {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", " ", 20ms},
         .deadline = 600ms},
        {.name = "NeverEnds",
         .peer = Peer::Streams,
         .lines = {"Error: *more than the limit of 100000 bytes"},
         .stream = {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                    QByteArray(16384, ' ')}},
    };
}

class PollerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PollerFailure, EndsTheCycleAndPollsAgain) {
    const FailureCase& c = GetParam();
    std::unique_ptr<HttpsTestServer> server;
    std::unique_ptr<StreamingHttpsServer> streamer;
    // The streaming server serves the feed itself; the plain server is still built but gets no
    // requests in these cases.
    if (c.peer == Peer::Streams)
        streamer = std::make_unique<StreamingHttpsServer>(c.stream);
    server = std::make_unique<HttpsTestServer>(
        [&](const QHttpServerRequest&, QHttpServerResponder& responder) {
            if (c.peer == Peer::NeverAnswers) {
                // The responder is kept alive without writing, so the connection stays open and
                // silent until the silence limit ends it.
                server->keep(std::move(responder));
                return;
            }
            responder.write(c.body, {{"Content-Type", c.contentType}},
                            static_cast<QHttpServerResponder::StatusCode>(c.status));
        });
    QString url = streamer ? streamer->url(kFeedPath) : server->url(kFeedPath);
    // The URL is taken first, so it points at a port where nothing listens any more.
    if (c.peer == Peer::Refuses)
        server.reset();  // nobody listens on its port any more
    const std::string top = "[BG Fetching] at top of while ...";
    bool received = false;

    TraceCapture capture;
    {
        // Interval 0 makes the next cycle follow at once. maxBytes 100000 is the limit the
        // NeverEnds case passes.
        WebLoadingAtBackground poller(
            url.toStdString(), 0, [&](const Json&) { received = true; },
            {.silence = c.silence, .deadline = c.deadline, .maxBytes = 100000});
        poller.startBackgroundFetch();
        // A second top-of-loop line proves polling went on after the failure.
        EXPECT_TRUE(runEventsUntil([&] { return countOf(capture.messages(), top) >= 2; }));
    }
    capture.finish();

    std::vector<std::string> expected = {
        "Starting to poll (Interval: 0 sec) " + url.toStdString() + " ....", top,
        "[BG Fetching] Fetching " + url.toStdString() + " .."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(top);
    const std::vector<std::string> messages = capture.messages();
    // Only the leading lines are compared, one by one with matches(); anything after the second
    // top-of-loop line is ignored.
    ASSERT_GE(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(matches(messages[i], expected[i])) << messages[i] << "\n  vs " << expected[i];
    // No failure may reach the receiver.
    EXPECT_FALSE(received);
}

INSTANTIATE_TEST_SUITE_P(Cases, PollerFailure, testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });
// The status cases run under their own instantiation prefix.
INSTANTIATE_TEST_SUITE_P(Statuses, PollerFailure, testing::ValuesIn(statusCases()),
                         [](const auto& info) { return info.param.name; });

TEST(WebLoadingAtBackground, ReceiverFailureEndsOnlyThatCycle) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray(R"({"cameras": 7})"), "application/json");
    });
    int calls = 0;
    TraceCapture capture;
    {
        // The receiver throws on every call.
        WebLoadingAtBackground poller(server.url(kFeedPath).toStdString(), 0, [&](const Json&) {
            ++calls;
            throw std::invalid_argument("cameras is not an array");
        });
        poller.startBackgroundFetch();
        // A second call proves the throw ended only its own cycle.
        EXPECT_TRUE(runEventsUntil([&] { return calls >= 2; }));
    }
    capture.finish();
    // The exception's what() is traced after "Error: ".
    EXPECT_GE(countOf(capture.messages(), "Error: cameras is not an array"), 1u);
}

}  // namespace
