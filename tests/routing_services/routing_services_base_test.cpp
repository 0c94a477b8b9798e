// The routing-services client against a real HTTPS server on loopback that plays Pelias. The
// Pelias port is a setting read once, so all tests share one server and set what it answers.

#include "routing_services/src/routing_services_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <algorithm>

#include "net/run_settings.h"
#include "routing_services/kvor_web_settings.h"
#include "routing_services/src/pelias_parser.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/pelias_test_server.h"
#include "tests/support/streaming_https_server.h"
#include "tests/support/trace_capture.h"

namespace {

// Runs during static initialization, so the extra-CA variable already names the test CA when the
// first test makes a request; the comma expression only gives the call a value to store.
const bool kTrustTestCa = (trustTestCa(), true);

// What the shared server answers to every request; SetUp puts it back to status 200 with an empty
// FeatureCollection before each test.
struct Answer {
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray body = R"({"type": "FeatureCollection", "features": []})";
};

class RoutingServices : public testing::Test {
protected:
    // peliasTestServer builds the server on its first call and afterwards returns that same
    // server, ignoring the handler it is given, so the derived AutocompleteEncoding suite gets the
    // same one; the handler reads the static answer on each request, and tests change the reply by
    // assigning answer.
    static void SetUpTestSuite() {
        peliasServer =
            &peliasTestServer([](const QHttpServerRequest&, QHttpServerResponder& responder) {
                responder.write(answer.body, "application/json", answer.status);
            });
    }
    void SetUp() override {
        answer = {};
        // The server and its list of requests outlive each test, so a test counts its own requests
        // as the growth from this number.
        requestsBefore = peliasServer->requests().size();
    }

    static std::string port() { return std::to_string(peliasServer->port()); }
    // The most recent request the server recorded, so it only has meaning once a request has
    // arrived.
    static const HttpsTestServer::SeenRequest& lastRequest() {
        return peliasServer->requests().back();
    }

    static inline HttpsTestServer* peliasServer = nullptr;
    static inline Answer answer;
    std::size_t requestsBefore = 0;
};

// The three trace lines one switch writes; only the "In:" value differs between them.
std::vector<std::string> switchLines(bool flag) {
    return {std::string("In: ") + (flag ? "true" : "false"), "Set as: true",
            "Use OWN Service: true"};
}

TEST_F(RoutingServices, ConstructionTracesSettingsAndAddresses) {
    TraceCapture capture;
    const TheRoutingServices services;
    capture.finish();

    std::vector<std::string> expected;
    auto add = [&](const std::vector<std::string>& lines) {
        expected.insert(expected.end(), lines.begin(), lines.end());
    };
    // Construction is expected to trace eight switches read as true, then the address block, then
    // two switches read as false, then the service URLs.
    for (int query = 0; query < 8; ++query)
        add(switchLines(true));
    // The ORS and POI ports are the settings' own values; only the Pelias port is moved, to the
    // test server's.
    add({"Update semistatic info: ", "  - API Host ---------------------------- ",
         "    API access: https", "    API Host  : localhost",
         "  - URL prefixes ---------------------------- ", "         ORS: /ors",
         "         POI: /pois", "      Pelias: /v1", "  ---- ports --------------------------- ",
         "         ORS: 18082", "         POI: 15500", "      Pelias: " + port()});
    add(switchLines(false));
    add(switchLines(false));
    add({"TheRoutingServices initted:", " openrouteservice: https://localhost:18082",
         "   openpoiservice: https://localhost:15500",
         "           Pelias: https://localhost:" + port()});
    EXPECT_EQ(capture.messages(), expected);
    EXPECT_EQ(services.peliasserver->getServiceBaseURI(), "https://localhost:" + port());
}

struct EncodingCase {
    std::string name;
    std::string text;
    std::string encoded;
};

class AutocompleteEncoding : public RoutingServices,
                             public testing::WithParamInterface<EncodingCase> {};

TEST_P(AutocompleteEncoding, SendsTheTextPercentEncoded) {
    const EncodingCase& c = GetParam();
    const TheRoutingServices services;
    // size=40 and boundary.country=FI are fixed parameters that the client adds after the text.
    const std::string pathAndQuery =
        "/v1/autocomplete?text=" + c.encoded + "&size=40&boundary.country=FI";
    std::optional<net::TextAnswer> received;

    TraceCapture capture;
    services.get_autocomplete(c.text, [&](const net::TextAnswer& a) { received = a; });
    // The callback must not run inside get_autocomplete itself; it may only come from the event
    // loop.
    EXPECT_FALSE(received) << "answered before the request was under way";
    EXPECT_TRUE(runEventsUntil([&] { return received.has_value(); }));
    capture.finish();

    const std::vector<std::string> expected = {
        "Pelias full url: http://localhost:" + port() + pathAndQuery,
        "Fetching (GET) fullURL: https://localhost:" + port() + pathAndQuery + " .....",
        "Fetching (GET) got // " + answer.body.toStdString() + " // .....",
    };
    EXPECT_EQ(capture.messages(), expected);
    ASSERT_EQ(peliasServer->requests().size(), requestsBefore + 1);
    EXPECT_EQ(lastRequest().url.path(), "/v1/autocomplete");
    // The query as it went over the wire, fully encoded, against the part after '?', e.g.
    // "Hel-sinki (x)" gives "text=Hel-sinki%20(x)&size=40&boundary.country=FI".
    EXPECT_EQ(lastRequest().url.query(QUrl::FullyEncoded).toStdString(),
              pathAndQuery.substr(pathAndQuery.find('?') + 1));
    EXPECT_EQ(received->body, answer.body.toStdString());
}

// Reserved characters such as + / ? = # % ; & are percent-encoded, unreserved marks and
// parentheses pass as they are, non-ASCII text is encoded byte by byte, and empty text leaves
// "text=" with nothing after it; each name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, AutocompleteEncoding,
                         testing::ValuesIn(std::vector<EncodingCase>{
                             {"Empty", "", ""},
                             {"RingBlankAmpersand", "\xC3\x85 b&c", "%C3%85%20b%26c"},
                             {"KeptPunctuation", "Hel-sinki (x)", "Hel-sinki%20(x)"},
                             {"MarksKeptAsIs", "a_b.c!~*'()", "a_b.c!~*'()"},
                             {"QueryAndPathDelimiters", "a+b/c?d=e#f%g;h",
                              "a%2Bb%2Fc%3Fd%3De%23f%25g%3Bh"},
                             {"Jyvaskyla", "Jyv\xC3\xA4skyl\xC3\xA4", "Jyv%C3%A4skyl%C3%A4"},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(RoutingServices, ErrorStatusReachesTheCallback) {
    const TheRoutingServices services;
    // Any complete answer, whatever Qt makes of its status; a 3xx is not followed.
    for (int code : {200, 204, 301, 302, 400, 401, 404, 407, 418, 429, 500, 503}) {
        // Labels any failure in this pass with the status code it was sent.
        SCOPED_TRACE(code);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(code);
        // 204 is sent with an empty body, so only the status is checked.
        if (code == 204) {
            answer = {status, ""};
            std::optional<net::TextAnswer> received;
            services.get_autocomplete("Porvoo", [&](const net::TextAnswer& a) { received = a; });
            ASSERT_TRUE(runEventsUntil([&] { return received.has_value(); }));
            EXPECT_EQ(received->statusCode, 204);
            continue;
        }
        // Every other code sends the same JSON body, which must reach the callback unchanged along
        // with the status.
        answer = {status, R"({"error": "boom"})"};
        std::optional<net::TextAnswer> received;
        services.get_autocomplete("Porvoo", [&](const net::TextAnswer& a) { received = a; });
        ASSERT_TRUE(runEventsUntil([&] { return received.has_value(); }));
        // The number itself is compared, e.g. 418 for that pass.
        EXPECT_EQ(received->statusCode, static_cast<int>(status));
        EXPECT_EQ(received->body, R"({"error": "boom"})");
    }
}

// True when any captured line starts with "Error: " and contains part; the client reports failures
// there rather than through the callback.
bool hasError(const TraceCapture& capture, const std::string& part) {
    const auto messages = capture.messages();
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.starts_with("Error: ") && m.find(part) != std::string::npos;
    });
}

TEST_F(RoutingServices, CallbackFailureIsAnErrorLine) {
    // The search box parses the answer inside the callback; a bad answer must not escape.
    answer.body = "<html>502 Bad Gateway</html>";
    TheRoutingServices services;
    bool called = false;
    TraceCapture capture;
    services.get_autocomplete("Porvoo", [&](const net::TextAnswer& a) {
        called = true;
        (void)PeliasParser().do_parse_string(a.body);
    });
    // Waits on the error line and not on called, because called is set before the parse fails.
    EXPECT_TRUE(runEventsUntil([&] { return hasError(capture, "not JSON"); }));
    capture.finish();
    EXPECT_TRUE(called);
}

TEST_F(RoutingServices, UnreachableServerNeverCallsBack) {
    // The kernel picks a port for a listener that closes at the end of the block, so nothing
    // serves there when the fetch runs and the connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // A ServiceServer built directly, so the port comes from the test and not from the settings.
    const ServiceServer pelias("https", "localhost", closedPort);
    bool called = false;
    TraceCapture capture;
    pelias.fetch_path_with_get("/v1/autocomplete?text=x", {},
                               [&](const net::TextAnswer&) { called = true; });
    EXPECT_TRUE(runEventsUntil([&] { return hasError(capture, "refused"); }));
    capture.finish();
    // A refused connection gives an error line and no callback, while the first traced line is
    // still the fetch line.
    EXPECT_FALSE(called);
    EXPECT_EQ(capture.messages().front(),
              "Fetching (GET) fullURL: https://localhost:" + std::to_string(closedPort) +
                  "/v1/autocomplete?text=x .....");
}

// An answer that never ends is cut at the search's size cap (8 MB).
TEST_F(RoutingServices, EndlessAnswerIsCutAtTheCap) {
    // Header lines without Content-Length, then blocks of 65536 spaces; the 8388608-byte cap is
    // 128 such blocks, after which the client is expected to give up with an error instead of
    // calling back.
    StreamingHttpsServer endless(
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", QByteArray(65536, ' ')});
    const ServiceServer pelias("https", "localhost", QUrl(endless.url()).port());
    bool called = false;
    TraceCapture capture;
    pelias.fetch_path_with_get("/v1/autocomplete?text=x", {},
                               [&](const net::TextAnswer&) { called = true; });
    EXPECT_TRUE(
        runEventsUntil([&] { return hasError(capture, "more than the limit of 8388608"); }));
    capture.finish();
    EXPECT_FALSE(called);
}

TEST_F(RoutingServices, SendsTheGivenHeaders) {
    // Talks to the shared server directly, which replies with the default answer SetUp left.
    const ServiceServer pelias("https", "localhost", peliasServer->port());
    bool called = false;
    pelias.fetch_path_with_get("/v1/status", {{"Accept-Language", "fi"}},
                               [&](const net::TextAnswer&) { called = true; });
    ASSERT_TRUE(runEventsUntil([&] { return called; }));
    EXPECT_EQ(lastRequest().url.path(), "/v1/status");
    // The lookup ignores case, so the lowercase name finds the header sent as "Accept-Language".
    EXPECT_EQ(lastRequest().header("accept-language"), "fi");
}

}  // namespace
