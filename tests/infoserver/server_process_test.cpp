// kelivisio-infoserver as a process, as scripts start it: it makes its default certificate,
// says where it is and on which ports it listens, serves, and logs each request on one line.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "infoserver/upstream/station_readings.h"
#include "tests/infoserver/infoserver_test_support.h"
#include "tests/support/https_test_server.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::upstream;

namespace {

// The server binary from the build tree, started directly as a script would start it.
const QString kServer = QStringLiteral(KELIVISIO_BINARY_DIR "/infoserver/kelivisio-infoserver");

TEST(ServerProcess, MakesItsCertificateAnnouncesItselfAndLogsRequests) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty temporary home means the server has no certificate yet and must create its default
    // one under XDG_DATA_HOME.
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("HOME", home.path());
    server.setProcessEnvironment(environment);
    server.start(kServer, {"--port", "0", "--pelias-port", "0"});
    ASSERT_TRUE(server.waitForStarted(-1));

    QString seen;
    // The trust line is awaited before Ready. If Ready comes first it stays in seen, and the next
    // wait finds it there.
    const auto trust =
        waitForLine(server, QRegularExpression("KELIVISIO_EXTRA_CA_CERTS=(\\S+)"), &seen);
    ASSERT_TRUE(trust.hasMatch()) << seen.toStdString();
    const QString certificate = trust.captured(1);
    // Shows the made certificate lives under the given data folder and not in the real user's
    // home.
    EXPECT_TRUE(certificate.startsWith(home.filePath("data"))) << certificate.toStdString();
    const auto ready = waitForLine(
        server, QRegularExpression("Ready: info port (\\d+), pelias port (\\d+)"), &seen);
    ASSERT_TRUE(ready.hasMatch()) << seen.toStdString();

    const QUrl feedUrl(
        QStringLiteral("https://localhost:%1/weather/info/full").arg(ready.captured(1)));
    // Uncompressed, so that the bytes logged are the bytes received.
    const Fetched feed = httpsFetch(feedUrl, certificate, "GET", {{"Accept-Encoding", "identity"}});
    EXPECT_EQ(feed.error, QNetworkReply::NoError);
    EXPECT_EQ(runFeedCheck(feed.body).exitCode, 0);
    const auto logged = waitForLine(
        server, QRegularExpression("\\[info\\] GET /weather/info/full 200 (\\d+) bytes (\\d+) ms"),
        &seen);
    ASSERT_TRUE(logged.hasMatch()) << seen.toStdString();
    // The logged byte count must equal the body received, which holds only because identity
    // encoding was asked for.
    EXPECT_EQ(logged.captured(1).toLongLong(), feed.body.size());

    const QUrl search(
        QStringLiteral("https://127.0.0.1:%1/v1/autocomplete?text=hel&size=40&boundary.country=FI")
            .arg(ready.captured(2)));
    EXPECT_EQ(httpsFetch(search, certificate).status, 200);
    ASSERT_TRUE(
        waitForLine(server,
                    QRegularExpression("\\[pelias\\] GET /v1/autocomplete\\?text=hel&size=40"
                                       "&boundary.country=FI 200 \\d+ bytes \\d+ ms"),
                    &seen)
            .hasMatch())
        << seen.toStdString();

    // A path with percent signs is logged as it came, not taken for placeholders.
    const QUrl odd(
        QStringLiteral("https://localhost:%1/weather/info/station/%251%26x").arg(ready.captured(1)),
        QUrl::StrictMode);
    // Percent-encoded characters must reach the server and the log unchanged; StrictMode keeps
    // QUrl from re-encoding them.
    EXPECT_EQ(httpsFetch(odd, certificate).status, 404);
    ASSERT_TRUE(waitForLine(server,
                            QRegularExpression(
                                "\\[info\\] GET /weather/info/station/%251%26x 404 \\d+ bytes"),
                            &seen)
                    .hasMatch())
        << seen.toStdString();

    server.terminate();
    server.waitForFinished(-1);
}

// A recorded answer replayed as if its newest readings were taken at `newest`: the server
// measures the age of readings against its own clock.
QByteArray replayedAt(const QString& fixture, const QDateTime& newest) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + fixture);
    // A missing or unreadable fixture gives empty bytes rather than an error.
    const QString text =
        QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    const qint64 recordedNewest = 1552248000;  // 2019-03-10T20:00:00Z in both recordings
    // For example, with newest at 1552248600 the shift is 600, so a recorded 1552244400 becomes
    // 1552245000 and 2019-03-10T19:00:00Z becomes 2019-03-10T19:10:00Z.
    const qint64 shift = newest.toSecsSinceEpoch() - recordedNewest;
    QString replayed;
    qsizetype from = 0;
    // FMI's unix times, and Digitraffic's ISO times of that day.
    static const QRegularExpression time("\\b1552\\d{6}\\b|2019-03-10T[0-9:.]+Z");
    for (auto match = time.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Text between matches is copied unchanged; only the times themselves are rewritten.
        replayed += text.mid(from, found.capturedStart() - from);
        const QString recorded = found.captured();
        // ISO times are parsed and written back with milliseconds, so they keep the same textual
        // form after the shift.
        replayed += recorded.startsWith("1552") ? QString::number(recorded.toLongLong() + shift)
                                                : QDateTime::fromString(recorded, Qt::ISODateWithMs)
                                                      .addSecs(shift)
                                                      .toString(Qt::ISODateWithMs);
        from = found.capturedEnd();
    }
    replayed += text.mid(from);
    return replayed.toUtf8();
}

TEST(ServerProcess, LiveModeServesWhatItsSourcesAnswered) {
    // Recorded answers stand in for FMI and Digitraffic; the server trusts the test CA through
    // KELIVISIO_EXTRA_CA_CERTS, as the application does.
    const QDateTime newest = QDateTime::fromSecsSinceEpoch(
        (QDateTime::currentSecsSinceEpoch() - 600) / 600 * 600, Qt::UTC);
    // Maps each upstream path to one recorded fixture; any other path gets 404.
    HttpsTestServer upstream(
        [newest](const QHttpServerRequest& request, QHttpServerResponder& responder) {
            const QString path = request.url().path();
            const QString fixture =
                path == "/wfs" ? "fmi-wfs-observations-multipointcoverage-porvoo-2019.xml"
                : path == "/road/api/weather/v2/stations"
                    ? "digitraffic-weather-v1-stations-sample.json"
                : path == "/road/api/weather/v2/stations/data"
                    ? "digitraffic-weather-v1-stations-data-sample.json"
                : path == "/stations" ? "digitraffic-cameras-2018-as-weathercam-v1.json"
                                      : QString();
            if (fixture.isEmpty()) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            // The road service announces its removal as Digitraffic does.
            if (path.startsWith("/road/"))
                responder.write(replayedAt(fixture, newest),
                                {{"Content-Type", "application/json"},
                                 {"Deprecation", "true"},
                                 {"Sunset", "Tue, 13 Apr 2027 00:00:00 GMT"}});
            else
                responder.write(replayedAt(fixture, newest), "text/plain");
        });
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The server must trust the upstream test server's CA through this variable for its fetches to
    // succeed.
    environment.insert("KELIVISIO_EXTRA_CA_CERTS", HttpsTestServer::caCertificatePath());
    server.setProcessEnvironment(environment);
    server.start(kServer, {"--live", "--port", "0", "--pelias-port", "0", "--cert",
                           KELIVISIO_FIXTURES "/tls/localhost.pem", "--key",
                           KELIVISIO_FIXTURES "/tls/localhost.key", "--fmi-url",
                           upstream.url("/wfs"), "--digitraffic-url", upstream.url("/stations"),
                           "--roadweather-url", upstream.url("/road")});
    ASSERT_TRUE(server.waitForStarted(-1));
    QString seen;
    const auto ready = waitForLine(server, QRegularExpression("Ready: info port (\\d+)"), &seen);
    ASSERT_TRUE(ready.hasMatch()) << seen.toStdString();
    // The counts come from the fixtures as served; all three sources must have been fetched and
    // parsed before the feed is requested.
    ASSERT_TRUE(
        waitForLine(server, QRegularExpression("FMI observations: 3 weather stations"), &seen)
            .hasMatch())
        << seen.toStdString();
    ASSERT_TRUE(
        waitForLine(server, QRegularExpression("Digitraffic cameras: 700 camera stations"), &seen)
            .hasMatch())
        << seen.toStdString();
    ASSERT_TRUE(waitForLine(server,
                            QRegularExpression("Digitraffic road weather: 3 road weather stations"),
                            &seen)
                    .hasMatch())
        << seen.toStdString();
    EXPECT_TRUE(seen.contains("left out station 598 (C12603)")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("left out station 1003 (vt6_Porvoo_Vekkoski): no coordinates"))
        << seen.toStdString();
    // Once per address and day, with the date it goes.
    for (const char* path :
         {"/road/api/weather/v2/stations ", "/road/api/weather/v2/stations/data "}) {
        // Built from the URL, the path with its trailing space, then the message; count 1 shows
        // the warning is printed once per address even though the stations and their data are both
        // fetched.
        const QString line = upstream.url(path) + "is deprecated and goes after 2027-04-13";
        EXPECT_EQ(seen.count(line), 1) << path << "\n" << seen.toStdString();
    }

    const Fetched feed = httpsFetch(
        QUrl(QStringLiteral("https://localhost:%1/weather/info/full").arg(ready.captured(1))));
    EXPECT_EQ(feed.status, 200);
    const FeedCheck check = runFeedCheck(feed.body);
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.output.contains("stations: 5, cameras: 700"))
        << check.output.right(300).toStdString();
    const auto answer = Json::parse(feed.body.toStdString(), nullptr, false);
    EXPECT_TRUE(answer["stations"].contains("vt7_Porvoo_Kulloo (road)"));
    // The observation time equals newest in Finnish local time, showing the shift reached the
    // served feed.
    EXPECT_EQ(answer["stations"]["Porvoo Emäsalo"]["Observed"]["value"],
              finnishLocalTime(newest).toStdString());
    // The station whose readings are 3 hours old is named when the feed is made.
    EXPECT_TRUE(waitForLine(server,
                            QRegularExpression("Feed: left out st170_Sipoo_Söderkulla \\(road\\): "
                                               "no reading in the last 2 hours"),
                            &seen)
                    .hasMatch())
        << seen.toStdString();
    server.terminate();
    server.waitForFinished(-1);
}

TEST(ServerProcess, BadOptionsExitWithStatusTwo) {
    // Each case is either out of range, not a number, a conflict, unknown, positional, a non-HTTPS
    // source, an API path with traversal or a query, or a zero or non-numeric timeout. Every one
    // must make the server exit by itself with status 2 and write something to standard error.
    for (const QStringList& arguments :
         {QStringList{"--port", "70000"}, QStringList{"--port", "x"},
          QStringList{"--listen", "nowhere"}, QStringList{"--cert", "a.pem"},
          QStringList{"--demo", "--live"}, QStringList{"--bogus"}, QStringList{"extra"},
          QStringList{"--fmi-url", "file:///etc/passwd"},
          QStringList{"--roadweather-url", "ftp://tie.digitraffic.fi"},
          QStringList{"--roadweather-api", "api/../../etc"},
          QStringList{"--roadweather-api", "api/weather?v=2"}, QStringList{"--idle-timeout", "0"},
          QStringList{"--idle-timeout", "soon"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess server;
        server.start(kServer, arguments);
        // waitForFinished(-1) returns only once the process exits, so a server that accepted the
        // options and ran on would hang here.
        ASSERT_TRUE(server.waitForFinished(-1));
        EXPECT_EQ(server.exitCode(), 2);
        EXPECT_FALSE(server.readAllStandardError().isEmpty());
    }
}

}  // namespace
