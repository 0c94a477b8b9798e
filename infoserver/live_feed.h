#pragma once

// The live data: FMI's observations and Digitraffic's camera stations, fetched every 10
// minutes and turned into the feed; camera pictures fetched on demand and kept 10 minutes.
// A failed fetch keeps the last good data.

#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

#include "infoserver/feed_source.h"
#include "infoserver/server_options.h"

class QNetworkReply;

class LiveFeed final : public QObject, public FeedSource {
public:
    LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
             QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LiveFeed)

    // Fetches now and then every refresh interval.
    void start();
    // Fetches both sources now; `done` runs when both have answered or failed.
    void refreshNow(std::function<void()> done = {});

    [[nodiscard]] nlohmann::ordered_json feed() override;
    void picture(const QString& presetId, HttpsEndpoint::Reply reply) override;

    // The address of a preset's picture: the id percent-encoded as one path segment.
    [[nodiscard]] static QUrl pictureUrl(const QUrl& base, const QString& presetId);

private:
    struct CachedPicture {
        QByteArray jpeg;
        QDateTime fetchedUtc;
    };

    QNetworkReply* get(const QUrl& url);
    [[nodiscard]] QUrl fmiQueryUrl() const;
    void applyStations(QNetworkReply* reply);
    void applyCameras(QNetworkReply* reply);
    void finishPicture(const QString& presetId, QNetworkReply* reply);

    LiveEndpoints mEndpoints;
    QList<QSslCertificate> mExtraCaCertificates;
    QNetworkAccessManager mNetwork;
    QTimer mTimer;
    int mFetchesUnderWay = 0;
    std::vector<std::function<void()>> mWhenRefreshed;

    nlohmann::ordered_json mStations = nlohmann::ordered_json::object();
    nlohmann::ordered_json mCameras = nlohmann::ordered_json::array();
    QSet<QString> mPresetIds;
    QHash<QString, CachedPicture> mPictures;
    QHash<QString, std::vector<HttpsEndpoint::Reply>> mWaitingForPicture;
};
