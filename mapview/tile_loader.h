#pragma once

// Fetches tiles over the network given by the application, through a disk cache that honours
// the tile server's cache headers, and decodes them.

#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <unordered_map>

#include "mapview/tile_id.h"

class QNetworkReply;

namespace mapview {

// Sent with every tile request; tile servers ask to know which software asks.
inline constexpr char kUserAgent[] = "kelivisio-mapview/1.0";

// "{z}/{x}/{y}.png" appended to the tile server's address.
[[nodiscard]] QUrl tileUrl(const QString& serverUrl, TileId id);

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

    void request(TileId id);
    void cancel(TileId id);
    [[nodiscard]] bool isLoading(TileId id) const { return mReplies.contains(id); }
    template <typename Fn>
    void forEachLoading(Fn&& fn) const {
        for (const auto& [id, reply] : mReplies)
            fn(id);
    }

signals:
    void tileLoaded(mapview::TileId id, const QImage& image);
    void tileFailed(mapview::TileId id);

private:
    void finished(TileId id, QNetworkReply* reply);

    QPointer<QNetworkAccessManager> mNetwork;
    QString mServerUrl;
    std::unordered_map<TileId, QPointer<QNetworkReply>, TileIdHash> mReplies;
};

}  // namespace mapview
