/*
 * Fetches map tiles through an application's QNetworkAccessManager and decodes them on a
 * PictureDecoder away from the GUI thread, with a body cap, a silence timeout and an overall
 * deadline on each reply. A tile moves from mReplies, while it downloads, to mDecoding, while it
 * decodes, and isLoading looks at both. request starts a reply, finished drops it and either fails
 * the tile or passes the body to decode, and decode's callback emits tileLoaded or tileFailed.
 * cancel clears the tile from both sets, so a result that arrives later is dropped. A body that
 * fails to decode is also removed from the disk cache.
 */
#include "mapview/tile_loader.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace mapview {

namespace {

// A 256 MiB limit for the disk cache that the constructor installs.
constexpr qint64 kDiskCacheBytes = qint64(256) * 1024 * 1024;

// Runs on a worker thread: a large picture would hold the GUI thread for longer than a frame.
QImage decodeTile(const QByteArray& bytes, int maxSidePixels) {
    // The side limit goes to decodePicture. A null image means failure, which decode turns into
    // tileFailed.
    QImage image = decodePicture(bytes, {.maxSidePixels = maxSidePixels});
    if (image.isNull())
        return image;
    // The painter blends this format fastest; an opaque tile says so, which lets its fade-in
    // blend pictures instead of drawing the tile each frame.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Each row is scanned, and the first pixel with alpha below 255 returns the image as
    // premultiplied ARGB. Only a fully opaque tile reaches the relabelling below; for example, one
    // transparent pixel in row 200 keeps the whole tile with alpha.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return image;
    }
    // This only relabels the format and leaves the bytes alone. That is valid here because
    // premultiplied ARGB with alpha 255 everywhere has the same bytes as RGB32.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace

// A slash is added only when one is missing, so a server address with or without a trailing slash
// gives the same URL. For example, "base" and "base/" with zoom 3, x 5, y 2 both give
// "base/3/5/2.png".
QUrl tileUrl(const QString& serverUrl, TileId id) {
    QString base = serverUrl;
    if (!base.endsWith('/'))
        base += '/';
    return QUrl(base + QStringLiteral("%1/%2/%3.png").arg(id.zoom).arg(id.x).arg(id.y));
}

TileLoader::TileLoader(QNetworkAccessManager* network, QString serverUrl,
                       QString diskCacheDirectory, QObject* parent)
    : QObject(parent), mNetwork(network), mServerUrl(std::move(serverUrl)) {
    // The cache is installed only when a manager exists and has no cache yet, so a cache the
    // application already set is kept.
    if (mNetwork && !mNetwork->cache()) {
        // An empty directory falls back to a "tiles" folder under the platform cache location.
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
    // Each reply is detached before it is aborted. abort emits finished, and without the
    // disconnect that signal would reach finished() on a loader being destroyed. The QPointer
    // skips replies that are already deleted.
    for (auto& [id, reply] : mReplies) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

void TileLoader::request(TileId id) {
    // Offline loaders, ids outside the world, and tiles already downloading or decoding request
    // nothing, so a duplicate request never opens a second reply.
    if (!mNetwork || !id.isInWorld() || isLoading(id))
        return;
    QNetworkRequest request(tileUrl(mServerUrl, id));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    // Qt aborts the reply once no bytes have come for this many milliseconds.
    request.setTransferTimeout(static_cast<int>(mLimits.silence.count()));
    QNetworkReply* reply = mNetwork->get(request);
    mReplies[id] = reply;
    // The reply pointer is captured directly because the map keeps only a QPointer to it, and
    // finished() must read it.
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finished(id, reply); });
    // Aborting finishes the reply, which fails the tile.
    const qint64 maxBody = mLimits.maxBodyBytes;
    // The cap is copied, so a later setLimits leaves this request unchanged. Counting received
    // bytes still catches a body sent without a Content-Length; total is then -1 and never trips
    // the test.
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, maxBody](qint64 received, qint64 total) {
                if (received > maxBody || total > maxBody)
                    reply->abort();
            });
    // A declared Content-Length over the cap stops the reply before its body arrives. A missing
    // header reads as 0 and passes.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBody] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBody)
            reply->abort();
    });
    // The timer uses the reply as its context, so it goes away with the reply.
    QTimer::singleShot(mLimits.deadline, reply, &QNetworkReply::abort);
}

void TileLoader::cancel(TileId id) {
    mDecoding.erase(id);  // its picture is dropped when it comes
    const auto found = mReplies.find(id);
    if (found == mReplies.end())
        return;
    // The pointer is copied out before the erase, which destroys the map's entry.
    QPointer<QNetworkReply> reply = found->second;
    mReplies.erase(found);
    if (reply) {
        // Without this disconnect, the finished signal that abort emits would reach finished() and
        // emit tileFailed for a tile the caller has already cancelled.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileLoader::finished(TileId id, QNetworkReply* reply) {
    // deleteLater only queues the deletion, so the reply can still be read below.
    mReplies.erase(id);
    reply->deleteLater();
    // The status reads as 0 when the reply has no HTTP status, and only 200 is accepted.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200 ||
        reply->bytesAvailable() > mLimits.maxBodyBytes) {
        emit tileFailed(id);
        return;
    }
    decode(id, reply->readAll());
}

// The id enters mDecoding before decoding starts, so isLoading stays true between the download and
// the result.
void TileLoader::decode(TileId id, const QByteArray& bytes) {
    mDecoding.insert(id);
    mDecoder.decode(
        bytes,
        [maxSide = mLimits.maxSidePixels](const QByteArray& body) {
            return decodeTile(body, maxSide);
        },
        this,
        [this, id](const QImage& image) {
            // erase returns 0 when cancel removed the id while the decode was running.
            if (mDecoding.erase(id) == 0)
                return;  // cancelled meanwhile
            if (image.isNull()) {
                // Not kept for the next start either.
                if (mNetwork && mNetwork->cache())
                    mNetwork->cache()->remove(tileUrl(mServerUrl, id));
                emit tileFailed(id);
            } else {
                emit tileLoaded(id, image);
            }
        });
}

}  // namespace mapview
