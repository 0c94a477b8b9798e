#include "mapview/tile_loader.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

namespace mapview {

namespace {

constexpr qint64 kDiskCacheBytes = qint64(256) * 1024 * 1024;

}  // namespace

QUrl tileUrl(const QString& serverUrl, TileId id) {
    QString base = serverUrl;
    if (!base.endsWith('/'))
        base += '/';
    return QUrl(base + QStringLiteral("%1/%2/%3.png").arg(id.zoom).arg(id.x).arg(id.y));
}

TileLoader::TileLoader(QNetworkAccessManager* network, QString serverUrl,
                       QString diskCacheDirectory, QObject* parent)
    : QObject(parent), mNetwork(network), mServerUrl(std::move(serverUrl)) {
    if (mNetwork && !mNetwork->cache()) {
        if (diskCacheDirectory.isEmpty())
            diskCacheDirectory =
                QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tiles";
        auto* cache = new QNetworkDiskCache(mNetwork);  // owned by the manager
        cache->setCacheDirectory(diskCacheDirectory);
        cache->setMaximumCacheSize(kDiskCacheBytes);
        mNetwork->setCache(cache);
    }
}

TileLoader::~TileLoader() {
    for (auto& [id, reply] : mReplies) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

void TileLoader::request(TileId id) {
    if (!mNetwork || !id.isInWorld() || mReplies.contains(id))
        return;
    QNetworkRequest request(tileUrl(mServerUrl, id));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    QNetworkReply* reply = mNetwork->get(request);
    mReplies[id] = reply;
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finished(id, reply); });
}

void TileLoader::cancel(TileId id) {
    const auto found = mReplies.find(id);
    if (found == mReplies.end())
        return;
    QPointer<QNetworkReply> reply = found->second;
    mReplies.erase(found);
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileLoader::finished(TileId id, QNetworkReply* reply) {
    mReplies.erase(id);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        emit tileFailed(id);
        return;
    }
    // The painter blends this format fastest.
    emit tileLoaded(id, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace mapview
