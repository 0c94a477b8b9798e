// kelivisio-infoserver: the information server of Kelivisio (see README.md in this folder).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "infoserver/demo_feed.h"
#include "infoserver/info_service.h"
#include "infoserver/live_feed.h"
#include "infoserver/pelias_service.h"
#include "infoserver/server_log.h"
#include "infoserver/server_options.h"
#include "infoserver/tls_identity.h"

namespace {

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

}  // namespace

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
    const auto parsed = parseServerOptions(app.arguments(), dataFolder);
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        if (error->message.isEmpty()) {
            std::fputs(qPrintable(error->usage), stdout);
            return 0;
        }
        std::fprintf(stderr, "kelivisio-infoserver: %s\n\n%s", qPrintable(error->message),
                     qPrintable(error->usage));
        return 2;
    }
    const ServerOptions options = std::get<ServerOptions>(parsed);

    TlsFiles tlsFiles{options.certificate, options.key};
    if (tlsFiles.certificate.isEmpty()) {
        tlsFiles = defaultTlsFiles();
        if (!QFile::exists(tlsFiles.certificate) || !QFile::exists(tlsFiles.key)) {
            serverLog("Making a self-signed certificate for localhost with openssl ...");
            if (const auto error = makeSelfSignedCertificate(tlsFiles))
                return fail(*error);
        }
    }
    QString tlsError;
    const auto tls = loadTlsConfiguration(tlsFiles, &tlsError);
    if (!tls)
        return fail(tlsError);
    serverLog("TLS certificate: " + tlsFiles.certificate);
    serverLog("Clients trust it with KELIVISIO_EXTRA_CA_CERTS=" + tlsFiles.certificate);

    std::unique_ptr<FeedSource> source;
    std::unique_ptr<PeliasService> pelias;
    try {
        if (options.live) {
            // Mirrors or test servers with their own CA are trusted as the application does.
            const QString extraCas = qEnvironmentVariable("KELIVISIO_EXTRA_CA_CERTS");
            const QList<QSslCertificate> cas =
                extraCas.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(extraCas);
            auto live = std::make_unique<LiveFeed>(options.liveEndpoints, cas);
            serverLog("Live data from " + options.liveEndpoints.fmiWfs.toString() + ", " +
                      options.liveEndpoints.roadWeather.toString() + " and " +
                      options.liveEndpoints.digitrafficStations.toString() + ", every 10 minutes");
            live->start();
            source = std::move(live);
        } else {
            auto demo = std::make_unique<DemoFeed>(options.dataFolder);
            serverLog(QStringLiteral("Demo data: %1 weather stations, %2 camera stations from %3")
                          .arg(demo->weatherStationCount())
                          .arg(demo->cameraStationCount())
                          .arg(options.dataFolder));
            source = std::move(demo);
        }
        QFile places(options.dataFolder + "/fi-places.json");
        if (!places.open(QIODevice::ReadOnly))
            return fail("cannot read " + places.fileName());
        pelias = std::make_unique<PeliasService>(PlaceSearch::fromJson(places.readAll()));
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }

    InfoService info(*source);
    HttpsEndpoint infoEndpoint(
        "info", [&info](const QHttpServerRequest& request, HttpsEndpoint::Reply reply) {
            info.handle(request, reply);
        });
    HttpsEndpoint peliasEndpoint(
        "pelias", [&pelias](const QHttpServerRequest& request, HttpsEndpoint::Reply reply) {
            pelias->handle(request, reply);
        });
    ConnectionLimits limits = ConnectionLimits::forOpenFiles(2);
    limits.idleTimeout = options.idleTimeout;
    serverLog(QStringLiteral("Connections: at most %1 on each port (%2 in their TLS handshake), %3 "
                             "of one client address")
                  .arg(limits.maxConnections)
                  .arg(limits.maxHandshaking)
                  .arg(limits.maxPerAddress));
    const quint16 infoPort = infoEndpoint.start(*tls, options.listen, options.port, limits);
    if (infoPort == 0)
        return fail(QStringLiteral("cannot listen on %1 port %2")
                        .arg(options.listen.toString())
                        .arg(options.port));
    const quint16 peliasPort =
        peliasEndpoint.start(*tls, options.listen, options.peliasPort, limits);
    if (peliasPort == 0)
        return fail(QStringLiteral("cannot listen on %1 port %2")
                        .arg(options.listen.toString())
                        .arg(options.peliasPort));

    serverLog("Feed: " + urlOf(options.listen, infoPort, "/weather/info/full"));
    serverLog("Pictures: " + urlOf(options.listen, infoPort, "/weather/info/station/<preset id>"));
    serverLog("Place search: " + urlOf(options.listen, peliasPort, "/v1/autocomplete?text=..."));
    serverLog(QStringLiteral("Ready: info port %1, pelias port %2").arg(infoPort).arg(peliasPort));
    return app.exec();
}
