/*
 * Runs the application as a child process on the offscreen platform, with its service addresses,
 * extra CA certificates and an empty cache folder set through the environment. It then reads
 * standard output until the markers generated after the first data update reach the expected count
 * or the process ends. Last, it checks that UTF-8 names reach the log intact, that the map
 * reported ready, and that SIGTERM gives a normal exit with code 0.
 */
#include "tests/e2e/application_markers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "tests/support/event_wait.h"

using namespace std::chrono_literals;

void expectApplicationShowsMarkers(const QString& infoUrl, quint16 peliasPort, int markers) {
    QTemporaryDir cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELIVISIO_INFO_API_URL", infoUrl);
    environment.insert("KELIVISIO_ROUTING_HOST", "localhost");
    environment.insert("KELIVISIO_PELIAS_PORT", QString::number(peliasPort));
    environment.insert("KELIVISIO_TILE_URL", infoUrl + "/tiles");
    environment.insert("KELIVISIO_EXTRA_CA_CERTS", KELIVISIO_FIXTURES "/tls/test-ca.pem");
    // Each call gets its own empty cache, which is deleted with the temporary folder on return.
    environment.insert("XDG_CACHE_HOME", cache.path());
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(KELIVISIO_BINARY_DIR "/app/kelivisio"), {});
    ASSERT_TRUE(application.waitForStarted());

    // The first poll is applied, and the build after it makes a marker for every station.
    QByteArray trace;
    const QByteArray applied = "Updated UI: Data changed.";
    const QByteArray generated = ": Generated marker for ";
    // Only marker lines after the first applied-data line count, so markers from builds before the
    // data arrived are ignored; the lambda returns -1 while no data has been applied, e.g.
    // "Updated UI: Data changed. a: Generated marker for X b: Generated marker for Y" gives 2.
    auto markersAfterData = [&] {
        const qsizetype start = trace.indexOf(applied);
        return start < 0 ? -1 : static_cast<int>(trace.mid(start).count(generated));
    };
    EXPECT_TRUE(runEventsUntil(
        [&] {
            // Output is appended on each pass because readAllStandardOutput hands over only what
            // arrived since the last read.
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
}
