// The whole program: the demo information server and the application as separate processes on
// loopback, the application offscreen.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <nlohmann/json.hpp>

#include "tests/infoserver/infoserver_test_support.h"
#include "tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;

const QString kServer = QStringLiteral(KELIVISIO_BINARY_DIR "/infoserver/kelivisio-infoserver");
const QString kApplication = QStringLiteral(KELIVISIO_BINARY_DIR "/app/kelivisio");
const QString kTls = QStringLiteral(KELIVISIO_FIXTURES "/tls/");

TEST(EndToEnd, ApplicationShowsTheDemoServersStationsAndExitsCleanly) {
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(kServer, {"--demo", "--port", "0", "--pelias-port", "0", "--cert",
                           kTls + "localhost.pem", "--key", kTls + "localhost.key"});
    QString serverOutput;
    QRegularExpressionMatch ready;
    ASSERT_TRUE(runEventsUntil([&] {
        serverOutput += QString::fromUtf8(server.readAll());
        ready =
            QRegularExpression("Ready: info port (\\d+), pelias port (\\d+)").match(serverOutput);
        return ready.hasMatch() || server.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(ready.hasMatch()) << serverOutput.toStdString();
    const QString infoUrl = "https://localhost:" + ready.captured(1);

    // What the application should show: every station and camera station of the feed.
    const Fetched feed = httpsFetch(QUrl(infoUrl + "/weather/info/full"));
    ASSERT_EQ(feed.status, 200);
    const auto answer = nlohmann::json::parse(feed.body.toStdString());
    const int markers = static_cast<int>(answer["stations"].size() + answer["cameras"].size());
    ASSERT_GT(markers, 600);

    QTemporaryDir cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELIVISIO_INFO_API_URL", infoUrl);
    environment.insert("KELIVISIO_ROUTING_HOST", "localhost");
    environment.insert("KELIVISIO_PELIAS_PORT", ready.captured(2));
    environment.insert("KELIVISIO_TILE_URL", infoUrl + "/tiles");
    environment.insert("KELIVISIO_EXTRA_CA_CERTS", kTls + "test-ca.pem");
    environment.insert("XDG_CACHE_HOME", cache.path());
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(kApplication, {});
    ASSERT_TRUE(application.waitForStarted());

    // The first poll is applied, and the build after it makes a marker for every station.
    QByteArray trace;
    const QByteArray applied = "Updated UI: Data changed.";
    const QByteArray generated = ": Generated marker for ";
    auto markersAfterData = [&] {
        const qsizetype start = trace.indexOf(applied);
        return start < 0 ? -1 : static_cast<int>(trace.mid(start).count(generated));
    };
    EXPECT_TRUE(runEventsUntil(
        [&] {
            trace += application.readAllStandardOutput();
            return markersAfterData() >= markers || application.state() == QProcess::NotRunning;
        },
        120s));
    EXPECT_EQ(markersAfterData(), markers);
    // Names travel intact from the server's files to the trace log.
    EXPECT_TRUE(trace.contains("Jyv\xC3\xA4skyl\xC3\xA4")) << "no Jyväskylä in the trace";
    EXPECT_TRUE(trace.contains("Map ready..........."));

    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    server.terminate();
    server.waitForFinished();
}

}  // namespace
