// The deployment's nginx site (deploy/) in front of the demo server, both on loopback with the
// test CA: a burst of clients causes one feed request at the server, nginx serves a feed the
// checker accepts, and the application pointed at nginx shows every marker.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/e2e/application_markers.h"
#include "tests/infoserver/infoserver_test_support.h"

namespace {

// The value is in milliseconds and is used for every wait and for each reply's transfer timeout.
constexpr int kDeadline = 120000;  // only so that a broken setup fails instead of hanging

// Binds port 0 on loopback to learn a free port, then releases it when the probe is destroyed;
// returns 0 when listen fails.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The shipped site with this test's ports, certificates and folders in place of the real ones.
QString siteForTest(const QString& folder, quint16 port, quint16 infoPort, quint16 placesPort,
                    QString* missing) {
    // An unreadable site file gives an empty text, so every replacement below is reported missing.
    QFile file(QStringLiteral(KELIVISIO_SOURCE_DIR "/deploy/kelivisio-infoserver.nginx"));
    QString site = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    const QString tls = QStringLiteral(KELIVISIO_FIXTURES "/tls/");
    // Each pattern is a literal string in the shipped site; the IPv6 listen line is removed, so
    // nginx listens only on the loopback port given.
    const std::pair<QString, QString> replacements[] = {
        {"/var/cache/nginx/kelivisio-infoserver", folder + "/cache"},
        {"server 127.0.0.1:13011;", QStringLiteral("server 127.0.0.1:%1;").arg(infoPort)},
        {"server 127.0.0.1:14000;", QStringLiteral("server 127.0.0.1:%1;").arg(placesPort)},
        {"listen 443 ssl http2;", QStringLiteral("listen 127.0.0.1:%1 ssl http2;").arg(port)},
        {"listen [::]:443 ssl http2;", ""},
        {"/etc/ssl/certs/infoserver.example.org.pem", tls + "localhost.pem"},
        {"/etc/ssl/private/infoserver.example.org.key", tls + "localhost.key"},
        {"/var/lib/kelivisio-infoserver/localhost-certificate.pem", tls + "test-ca.pem"},
    };
    // Each pattern that is not found is appended to *missing with a trailing space, so the caller
    // can fail when the shipped site's ports, paths or listen lines change.
    for (const auto& [from, to] : replacements) {
        if (!site.contains(from))
            *missing += from + ' ';
        site.replace(from, to);
    }
    return site;
}

class NginxProcess {
public:
    // Writes site.conf and a minimal nginx.conf into the folder, with the pid file, logs and all
    // temp paths inside it, then starts nginx in the foreground (daemon off) with the folder as
    // its prefix, so this QProcess holds the master process.
    NginxProcess(const QString& nginx, const QString& folder, const QString& site) {
        // The temp directory must exist before nginx can use it for the five temp paths that the
        // config points there.
        QDir(folder).mkpath("temp");
        QFile siteFile(folder + "/site.conf");
        siteFile.open(QIODevice::WriteOnly);
        siteFile.write(site.toUtf8());
        siteFile.close();
        QFile config(folder + "/nginx.conf");
        config.open(QIODevice::WriteOnly);
        // Workers of a root master would run as nobody, who cannot read the test's folders.
        config.write(QStringLiteral("%1worker_processes 1;\ndaemon off;\npid %2/nginx.pid;\n"
                                    "error_log %2/error.log info;\n"
                                    "events { worker_connections 512; }\n"
                                    "http {\n  access_log %2/access.log;\n"
                                    "  client_body_temp_path %2/temp;\n"
                                    "  proxy_temp_path %2/temp;\n  fastcgi_temp_path %2/temp;\n"
                                    "  uwsgi_temp_path %2/temp;\n  scgi_temp_path %2/temp;\n"
                                    "  include %2/site.conf;\n}\n")
                         .arg(::geteuid() == 0 ? "user root;\n" : "", folder)
                         .toUtf8());
        config.close();
        // The channels are merged so that the test's readAll shows nginx's error output when it
        // exits at start.
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        mProcess.start(nginx,
                       {"-e", folder + "/error.log", "-p", folder, "-c", folder + "/nginx.conf"});
    }
    // Waits without a limit so nginx has stopped before the temporary folder, which is declared
    // earlier in the test, is removed.
    ~NginxProcess() {
        mProcess.terminate();
        mProcess.waitForFinished(-1);
    }
    Q_DISABLE_COPY_MOVE(NginxProcess)
    QProcess mProcess;
};

// Returns true once a TCP connection to the loopback port succeeds within one second; it is polled
// until nginx listens.
bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// Counts successful feed GETs by their line in the server's log.
int feedRequestsLogged(const QString& seen) {
    return static_cast<int>(seen.count("[info] GET /weather/info/full 200"));
}

TEST(NginxProxy, BurstOfClientsMakesOneFeedRequestAndTheApplicationShowsTheMarkers) {
    // Searches PATH first; only when that fails does it search the two sbin folders, because
    // findExecutable given paths searches only those.
    const QString nginx =
        QStandardPaths::findExecutable("nginx", QStandardPaths::findExecutable("nginx").isEmpty()
                                                    ? QStringList{"/usr/sbin", "/usr/local/sbin"}
                                                    : QStringList{});
    if (nginx.isEmpty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";

    ServerProcess server({"--demo"});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const quint16 port = freeLoopbackPort();
    QString missing;
    const QString site =
        siteForTest(folder.path(), port, server.infoPort(), server.peliasPort(), &missing);
    // Every replacement must have matched; otherwise nginx would be configured with the shipped
    // ports, certificates or folders.
    ASSERT_TRUE(missing.isEmpty()) << "not in the site: " << missing.toStdString();
    NginxProcess proxy(nginx, folder.path(), site);
    // Waits until nginx accepts connections or has exited; the next assertion tells which one
    // happened and prints nginx's output.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return accepts(port) || proxy.mProcess.state() == QProcess::NotRunning; },
        kDeadline));
    ASSERT_EQ(proxy.mProcess.state(), QProcess::Running) << proxy.mProcess.readAll().toStdString();
    const QString proxyUrl = QStringLiteral("https://localhost:%1").arg(port);

    // The burst starts with a minute of the demo's 10-minute step left, so that all of it
    // falls in one period.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QDateTime::currentSecsSinceEpoch() % 600 < 540; }, kDeadline));
    // Each client has its own QNetworkAccessManager, so the 50 requests do not share one manager's
    // connections, and all are sent before any reply is awaited.
    constexpr int kClients = 50;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::vector<QNetworkReply*> replies;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Adds the test CA so that the localhost certificate used by nginx is accepted.
    tls.addCaCertificates(testCaFile());
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(QUrl(proxyUrl + "/weather/info/full"));
        request.setSslConfiguration(tls);
        request.setTransferTimeout(kDeadline);
        replies.push_back(clients.back()->get(request));
    }
    // Waits only for every reply to finish; status and body are checked for each reply afterwards.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(replies.begin(), replies.end(),
                               [](QNetworkReply* reply) { return reply->isFinished(); });
        },
        kDeadline));
    QByteArray body;
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
            << reply->errorString().toStdString();
        const QByteArray answer = reply->readAll();
        // Each body must equal the one before it, so all clients received the same bytes.
        EXPECT_TRUE(body.isEmpty() || answer == body);
        body = answer;
    }
    // An exit code of 0 means the checker accepted the body; on failure the last 500 characters of
    // its output are printed.
    const FeedCheck check = runFeedCheck(body);
    EXPECT_EQ(check.exitCode, 0) << check.output.right(500).toStdString();

    // The server logs in order: once the search that went after the burst is logged, every
    // feed request of the burst is too.
    EXPECT_EQ(httpsFetch(QUrl(proxyUrl + "/v1/autocomplete?text=hel")).status, 200);
    ASSERT_TRUE(waitForLine(server.process(),
                            QRegularExpression("\\[pelias\\] GET /v1/autocomplete"), &server.seen())
                    .hasMatch());
    // The whole burst of 50 clients must appear as exactly one logged feed GET; the full log is
    // printed on failure.
    EXPECT_EQ(feedRequestsLogged(server.seen()), 1) << server.seen().toStdString();

    const auto feed = nlohmann::json::parse(body.toStdString());
    // Expects one marker for each station and camera entry in the body nginx served; the
    // application is then pointed at nginx for both the feed and the place search, so the proxy
    // port is also passed as the Pelias port.
    const int markers = static_cast<int>(feed["stations"].size() + feed["cameras"].size());
    expectApplicationShowsMarkers(proxyUrl, port, markers);
}

}  // namespace
