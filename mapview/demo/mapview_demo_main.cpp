// mapview-demo: the map alone, centred on Helsinki, for trying the library by hand. Taps and
// the first layout are written to standard output.

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextStream>

#include "mapview/map_view.h"

namespace {

// The application takes these from its settings; the demo reads the same variables.
struct TileSettings {
    QString tileUrl = QStringLiteral("https://tile.openstreetmap.org");
    QString extraCaCertificates;
};

TileSettings tileSettingsFromEnvironment() {
    TileSettings settings;
    const QString url = qEnvironmentVariable("KELIVISIO_TILE_URL");
    if (!url.isEmpty())
        settings.tileUrl = url;
    settings.extraCaCertificates = qEnvironmentVariable("KELIVISIO_EXTRA_CA_CERTS");
    return settings;
}

// Trusts the extra CA certificates besides the system's; verification stays on.
class DemoNetwork final : public QNetworkAccessManager {
public:
    explicit DemoNetwork(const QString& caFile) {
        if (!caFile.isEmpty())
            mExtraCas = QSslCertificate::fromPath(caFile);
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original,
                                 QIODevice* data) override {
        QNetworkRequest request(original);
        if (!mExtraCas.isEmpty()) {
            QSslConfiguration tls = request.sslConfiguration();
            tls.addCaCertificates(mExtraCas);
            request.setSslConfiguration(tls);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    QList<QSslCertificate> mExtraCas;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kelivisio");
    const TileSettings settings = tileSettingsFromEnvironment();
    DemoNetwork network(settings.extraCaCertificates);

    mapview::MapView view(&network, {settings.tileUrl, {}, {{60.1695, 24.9354}, 13, 0}});
    QTextStream out(stdout);
    QObject::connect(&view, &mapview::MapView::mapReady, [&] { out << "Map ready" << Qt::endl; });
    QObject::connect(&view, &mapview::MapView::tapped, [&](mapview::LatLng position) {
        out << "tap " << QString::number(position.latitude, 'f', 6) << " "
            << QString::number(position.longitude, 'f', 6) << Qt::endl;
    });
    view.setWindowTitle("mapview-demo");
    view.resize(1024, 768);
    view.show();
    return app.exec();
}
