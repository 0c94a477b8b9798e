#pragma once

// Fetches tiles over the network given by the application, through a disk cache that honours
// the tile server's cache headers, and decodes them away from the GUI thread. A tile server is
// trusted with nothing: a body over a size cap, silence, an answer that takes too long, or a
// picture refused before it is decoded fails the tile, and what fails to decode leaves the disk
// cache.

#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "mapview/picture_decoder.h"
#include "mapview/tile_id.h"

class QNetworkReply;

namespace mapview {

// Sent with every tile request; tile servers ask to know which software asks.
inline constexpr char kUserAgent[] = "kelivisio-mapview/1.0";

// "{z}/{x}/{y}.png" appended to the tile server's address.
[[nodiscard]] QUrl tileUrl(const QString& serverUrl, TileId id);

struct TileLimits {
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    int maxSidePixels = 1024;
    std::chrono::milliseconds silence{15000};   // without a byte
    std::chrono::milliseconds deadline{30000};  // for the whole answer
};

class TileLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileLoader)

public:
    // Without a manager nothing is fetched (an offline map). The disk cache goes in
    // diskCacheDirectory, or under the user's cache folder when it is empty; a manager that
    // already has a cache keeps it.
    TileLoader(QNetworkAccessManager* network, QString serverUrl, QString diskCacheDirectory,
               QObject* parent = nullptr);
    ~TileLoader() override;

    // For requests made from now on.
    void setLimits(const TileLimits& limits) { mLimits = limits; }

    void request(TileId id);
    void cancel(TileId id);
    [[nodiscard]] bool isLoading(TileId id) const {
        return mReplies.contains(id) || mDecoding.contains(id);
    }
    template <typename Fn>
    void forEachLoading(Fn&& fn) const {
        for (const auto& [id, reply] : mReplies)
            fn(id);
        for (const TileId& id : mDecoding)
            fn(id);
    }

signals:
    void tileLoaded(mapview::TileId id, const QImage& image);
    void tileFailed(mapview::TileId id);

private:
    void finished(TileId id, QNetworkReply* reply);
    void decode(TileId id, const QByteArray& bytes);

    QPointer<QNetworkAccessManager> mNetwork;
    QString mServerUrl;
    TileLimits mLimits;
    std::unordered_map<TileId, QPointer<QNetworkReply>, TileIdHash> mReplies;
    std::unordered_set<TileId, TileIdHash> mDecoding;
    // Last, so that it goes first: what is queued is dropped with the loader.
    PictureDecoder mDecoder;
};

}  // namespace mapview
