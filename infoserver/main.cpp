// kelivisio-infoserver: the information server of Kelivisio (see README.md in this folder).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "infoserver/common/server_log.h"
#include "infoserver/feed/demo_feed.h"
#include "infoserver/feed/live_feed.h"
#include "infoserver/http/tls_identity.h"
#include "infoserver/server_options.h"
#include "infoserver/services/info_service.h"
#include "infoserver/services/pelias_service.h"

namespace infoserver {

namespace {

// Writes the message to stderr under the program's name and returns exit status 1, so callers can
// return its result directly.
int fail(const QString& message) {
    std::fprintf(stderr, "kelivisio-infoserver: %s\n", qPrintable(message));
    return 1;
}

QString urlOf(const QHostAddress& address, quint16 port, const QString& path) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? '[' + address.toString() + ']'
                             : address.toString();
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port).arg(path);
}

// The server's certificate and key: those of the options, else the default self-signed pair,
// made on first start. Nothing, and why in `error`, when they cannot be had.
std::optional<QSslConfiguration> serverTls(const ServerOptions& options, QString* error) {
    http::TlsFiles tlsFiles{options.certificate, options.key};
    // Only the certificate path decides: when it is empty the default pair replaces both paths,
    // even if a key path was given.
    if (tlsFiles.certificate.isEmpty()) {
        tlsFiles = http::defaultTlsFiles();
        // The pair is made again if either file is missing; a message from
        // makeSelfSignedCertificate means it failed, and that message becomes the error.
        if (!QFile::exists(tlsFiles.certificate) || !QFile::exists(tlsFiles.key)) {
            common::serverLog("Making a self-signed certificate for localhost with openssl ...");
            if (const auto made = http::makeSelfSignedCertificate(tlsFiles)) {
                *error = *made;
                return std::nullopt;
            }
        }
    }
    auto tls = http::loadTlsConfiguration(tlsFiles, error);
    if (!tls)
        return std::nullopt;
    common::serverLog("TLS certificate: " + tlsFiles.certificate);
    common::serverLog("Clients trust it with KELIVISIO_EXTRA_CA_CERTS=" + tlsFiles.certificate);
    return tls;
}

// The live feed, started, or the demo feed. Throws std::exception when the demo data cannot be
// read.
std::unique_ptr<feed::FeedSource> makeFeed(const ServerOptions& options) {
    // Only the live feed is started here; the demo feed is returned as made.
    if (!options.live) {
        auto demo = std::make_unique<feed::DemoFeed>(options.dataFolder);
        common::serverLog(
            QStringLiteral("Demo data: %1 weather stations, %2 camera stations from %3")
                .arg(demo->weatherStationCount())
                .arg(demo->cameraStationCount())
                .arg(options.dataFolder));
        return demo;
    }
    // Mirrors or test servers with their own CA are trusted as the application does.
    const QString extraCas = qEnvironmentVariable("KELIVISIO_EXTRA_CA_CERTS");
    // An unset or empty variable gives no extra certificates, and a file that holds none gives an
    // empty list too.
    const QList<QSslCertificate> cas =
        extraCas.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(extraCas);
    auto live = std::make_unique<feed::LiveFeed>(options.liveEndpoints, cas);
    common::serverLog("Live data from " + options.liveEndpoints.fmiWfs.toString() + ", " +
                      options.liveEndpoints.roadWeather.toString() + " and " +
                      options.liveEndpoints.digitrafficStations.toString() + ", every 10 minutes");
    // Started before the ports open, so the first fetch is already under way when clients can
    // connect.
    live->start();
    return live;
}

// Both ports on `tls`, until the application quits.
int serve(const ServerOptions& options, const QSslConfiguration& tls, feed::FeedSource& source,
          services::PeliasService& pelias) {
    // The service and both endpoints live in this frame until exec returns, so the references
    // their handlers capture stay valid for the whole run.
    services::InfoService info(source);
    http::HttpsEndpoint infoEndpoint(
        "info", [&info](const QHttpServerRequest& request,
                        const http::HttpsEndpoint::Reply& reply) { info.handle(request, reply); });
    http::HttpsEndpoint peliasEndpoint(
        "pelias",
        [&pelias](const QHttpServerRequest& request, const http::HttpsEndpoint::Reply& reply) {
            pelias.handle(request, reply);
        });
    // Both ports share one set of limits, and each limit applies to each port on its own.
    http::ConnectionLimits limits = http::ConnectionLimits::forOpenFiles(2);
    limits.idleTimeout = options.idleTimeout;
    common::serverLog(
        QStringLiteral("Connections: at most %1 on each port (%2 in their TLS handshake), %3 "
                       "of one client address")
            .arg(limits.maxConnections)
            .arg(limits.maxHandshaking)
            .arg(limits.maxPerAddress));
    // start() returns the port it listens on, 0 on failure; the info port opens first, so if the
    // pelias port fails the process exits with status 1 before serving.
    const quint16 infoPort = infoEndpoint.start(tls, options.listen, options.port, limits);
    if (infoPort == 0)
        return fail(QStringLiteral("cannot listen on %1 port %2")
                        .arg(options.listen.toString())
                        .arg(options.port));
    const quint16 peliasPort =
        peliasEndpoint.start(tls, options.listen, options.peliasPort, limits);
    if (peliasPort == 0)
        return fail(QStringLiteral("cannot listen on %1 port %2")
                        .arg(options.listen.toString())
                        .arg(options.peliasPort));

    common::serverLog("Feed: " + urlOf(options.listen, infoPort, "/weather/info/full"));
    common::serverLog("Pictures: " +
                      urlOf(options.listen, infoPort, "/weather/info/station/<preset id>"));
    common::serverLog("Place search: " +
                      urlOf(options.listen, peliasPort, "/v1/autocomplete?text=..."));
    common::serverLog(
        QStringLiteral("Ready: info port %1, pelias port %2").arg(infoPort).arg(peliasPort));
    return QCoreApplication::exec();
}

// The server on the options, until it quits; the exit status.
int run(const ServerOptions& options) {
    QString tlsError;
    // TLS is settled first, so a bad certificate or key fails before any feed or place data is
    // loaded.
    const auto tls = serverTls(options, &tlsError);
    if (!tls)
        return fail(tlsError);
    std::unique_ptr<feed::FeedSource> source;
    std::unique_ptr<services::PeliasService> pelias;
    // An exception from makeFeed, or any other std::exception here, becomes exit status 1 with its
    // message.
    try {
        source = makeFeed(options);
        QFile places(options.dataFolder + "/fi-places.json");
        if (!places.open(QIODevice::ReadOnly))
            return fail("cannot read " + places.fileName());
        pelias = std::make_unique<services::PeliasService>(
            services::PlaceSearch::fromJson(places.readAll()));
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    // The feed and the place search outlive serve, which only borrows them.
    return serve(options, *tls, *source, *pelias);
}

}  // namespace

}  // namespace infoserver

int main(int argc, char** argv) {
    // The pictures are drawn with QPainter, which needs a platform; none needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("kelivisio-infoserver");

    // The same relative place in an installed tree, an unpacked or relocated one, and the build
    // folder, where the build copies the data.
    const QString dataFolder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/kelivisio-infoserver");
    const auto parsed = infoserver::parseServerOptions(app.arguments(), dataFolder);
    if (const auto* error = std::get_if<infoserver::OptionsError>(&parsed)) {
        // An error without a message means the usage was asked for: it goes to stdout with status
        // 0, while a real error prints the message and the usage to stderr with status 2.
        if (error->message.isEmpty()) {
            std::fputs(qPrintable(error->usage), stdout);
            return 0;
        }
        std::fprintf(stderr, "kelivisio-infoserver: %s\n\n%s", qPrintable(error->message),
                     qPrintable(error->usage));
        return 2;
    }
    return infoserver::run(std::get<infoserver::ServerOptions>(parsed));
}
