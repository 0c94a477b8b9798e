// The whole program: the demo information server and the application as separate processes on
// loopback, the application offscreen.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "tests/e2e/application_markers.h"
#include "tests/infoserver/infoserver_test_support.h"
#include "tests/support/event_wait.h"

namespace {

const QString kServer = QStringLiteral(KELIVISIO_BINARY_DIR "/infoserver/kelivisio-infoserver");
const QString kTls = QStringLiteral(KELIVISIO_FIXTURES "/tls/");

TEST(EndToEnd, ApplicationShowsTheDemoServersStationsAndExitsCleanly) {
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 for both listeners lets the server pick free ports, which it then reports in its
    // Ready line.
    server.start(kServer, {"--demo", "--port", "0", "--pelias-port", "0", "--cert",
                           kTls + "localhost.pem", "--key", kTls + "localhost.key"});
    QString serverOutput;
    QRegularExpressionMatch ready;
    // The loop reads merged output until the Ready line appears or the server exits; the next
    // assertion tells the two outcomes apart and prints the output.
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
    // The expected count is the number of station entries plus camera entries in the same feed the
    // application will fetch; the test stops early if that count is 600 or fewer.
    const int markers = static_cast<int>(answer["stations"].size() + answer["cameras"].size());
    ASSERT_GT(markers, 600);

    // Capture 2 is the place-search port, which is passed as the application's Pelias port.
    expectApplicationShowsMarkers(infoUrl, static_cast<quint16>(ready.captured(2).toUInt()),
                                  markers);
    // The server is stopped only after the application has exited and its checks are done.
    server.terminate();
    server.waitForFinished();
}

}  // namespace
