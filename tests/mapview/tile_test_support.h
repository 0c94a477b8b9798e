#pragma once

// Shared by the map tests: a network that trusts the test CA, a tile server on loopback that
// draws each level in its own colour, and waiting for the map to settle.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSslConfiguration>
#include <QTest>
#include <functional>
#include <list>
#include <memory>
#include <set>

#include "mapview/tile_id.h"
#include "tests/support/https_test_server.h"

namespace mapview::testing {

// The application's configured manager stands in here: it trusts the test CA.
class TrustingNetwork final : public QNetworkAccessManager {
protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original,
                                 QIODevice* data) override {
        QNetworkRequest request(original);
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(HttpsTestServer::caCertificatePath());
        request.setSslConfiguration(tls);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

inline QColor colourOfLevel(int zoom) {
    return QColor::fromHsv((zoom * 47) % 360, 200, 220);
}

// Each tile in its own colour, with lines, so that where and how it is drawn shows.
inline QImage detailedTile(TileId id) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor::fromHsv((id.zoom * 53 + id.x * 37 + id.y * 91) % 360, 120, 230));
    QPainter painter(&tile);
    painter.setPen(QPen(Qt::darkGray, 3));
    for (int i = 0; i < 256; i += 32)
        painter.drawLine(i, 0, 255 - i, 255);
    return tile;
}

inline QByteArray pngOfColour(QColor colour) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

inline QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Serves /{z}/{x}/{y}.png in the level's colour, or as `drawTile` draws it, fresh for an hour.
// Levels in `missing` are answered 404; requests for levels in `held` wait until release().
class TileServer {
public:
    std::set<int> missing;
    std::set<int> held;
    std::function<QImage(TileId)> drawTile;

    TileServer()
        : mServer(std::make_unique<HttpsTestServer>(
              [this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
                  answer(request, responder);
              })) {}

    [[nodiscard]] QString url() const { return mServer->url(); }
    [[nodiscard]] const HttpsTestServer& server() const { return *mServer; }

    void release() {
        held.clear();
        for (auto& [zoom, responder] : mHeld)
            responder.write(pngOfColour(colourOfLevel(zoom)),
                            {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}});
        mHeld.clear();
    }

private:
    void answer(const QHttpServerRequest& request, QHttpServerResponder& responder) {
        const QStringList parts = request.url().path().split('/', Qt::SkipEmptyParts);
        const int zoom = parts.isEmpty() ? -1 : parts.front().toInt();
        if (parts.size() != 3 || missing.contains(zoom)) {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        if (held.contains(zoom)) {
            mHeld.emplace_back(zoom, std::move(responder));
            return;
        }
        if (drawTile) {
            responder.write(pngOf(drawTile({zoom, parts[1].toInt(), parts[2].toInt()})),
                            {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}});
            return;
        }
        responder.write(pngOfColour(colourOfLevel(zoom)),
                        {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}});
    }

    std::unique_ptr<HttpsTestServer> mServer;
    std::list<std::pair<int, QHttpServerResponder>> mHeld;
};

inline bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

}  // namespace mapview::testing
