#include "mapview/tile_loader.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mapview {

namespace {

constexpr qint64 kDiskCacheBytes = qint64(256) * 1024 * 1024;

// Runs on a worker thread: a large picture would hold the GUI thread for longer than a frame.
QImage decodeTile(const QByteArray& bytes, int maxSidePixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Its size from the header alone: a picture too large is never decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSidePixels || size.height() > maxSidePixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    // The painter blends this format fastest; an opaque tile says so, which lets its fade-in
    // blend pictures instead of drawing the tile each frame.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return image;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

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
    if (!mNetwork || !id.isInWorld() || isLoading(id))
        return;
    QNetworkRequest request(tileUrl(mServerUrl, id));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    request.setTransferTimeout(static_cast<int>(mLimits.silence.count()));
    QNetworkReply* reply = mNetwork->get(request);
    mReplies[id] = reply;
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finished(id, reply); });
    // Aborting finishes the reply, which fails the tile.
    const qint64 maxBody = mLimits.maxBodyBytes;
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, maxBody](qint64 received, qint64 total) {
                if (received > maxBody || total > maxBody)
                    reply->abort();
            });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBody] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBody)
            reply->abort();
    });
    QTimer::singleShot(mLimits.deadline, reply, &QNetworkReply::abort);
}

void TileLoader::cancel(TileId id) {
    mDecoding.erase(id);  // its picture is dropped when it comes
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
    if (reply->error() != QNetworkReply::NoError || status != 200 ||
        reply->bytesAvailable() > mLimits.maxBodyBytes) {
        emit tileFailed(id);
        return;
    }
    decode(id, reply->readAll());
}

void TileLoader::decode(TileId id, const QByteArray& bytes) {
    mDecoding.insert(id);
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        if (mDecoding.erase(id) == 0)
            return;  // cancelled meanwhile
        const QImage image =
            watcher->future().resultCount() > 0 ? watcher->future().result() : QImage();
        if (image.isNull())
            emit tileFailed(id);
        else
            emit tileLoaded(id, image);
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, bytes, maxSide = mLimits.maxSidePixels] {
        promise->addResult(decodeTile(bytes, maxSide));
        promise->finish();
    });
}

}  // namespace mapview
