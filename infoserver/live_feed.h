#pragma once

// The live data: FMI's observations, Digitraffic's road weather stations and camera stations,
// fetched every 10 minutes and turned into the feed; camera pictures fetched on demand and kept
// 10 minutes. A failed fetch keeps the last good data; readings that grow old meanwhile are
// shown as missing, and stations with only old readings are left out.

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
#include "infoserver/station_readings.h"

class QNetworkReply;

class LiveFeed final : public QObject, public FeedSource {
public:
    LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
             QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LiveFeed)

    // Fetches now and then every refresh interval.
    void start();
    // Fetches all sources now; `done` runs when all have answered or failed.
    void refreshNow(std::function<void()> done = {});

    // What the age of the readings is measured against; the system clock unless set (a replay
    // of recorded answers sets the time they were recorded at).
    void setClock(std::function<QDateTime()> nowUtc);

    [[nodiscard]] nlohmann::ordered_json feed() override;
    void picture(const QString& presetId, HttpsEndpoint::Reply reply) override;
    // From the end of the last refresh to the next one.
    [[nodiscard]] DataPeriod period() const override;

    // The address of a preset's picture: the id percent-encoded as one path segment.
    [[nodiscard]] static QUrl pictureUrl(const QUrl& base, const QString& presetId);
    // <host>/api/weather/v1/<path>, under the host's own path (a mirror's prefix) if it has one.
    [[nodiscard]] static QUrl roadWeatherUrl(const QUrl& host, const QString& path);

private:
    struct CachedPicture {
        QByteArray jpeg;
        QDateTime fetchedUtc;
    };

    QNetworkReply* get(const QUrl& url);
    [[nodiscard]] QUrl fmiQueryUrl() const;
    void applyStations(QNetworkReply* reply);
    void applyCameras(QNetworkReply* reply);
    void applyRoadWeather(QNetworkReply* stationList, QNetworkReply* sensorData);
    void fetchFinished();
    void finishPicture(const QString& presetId, QNetworkReply* reply);

    LiveEndpoints mEndpoints;
    QList<QSslCertificate> mExtraCaCertificates;
    QNetworkAccessManager mNetwork;
    QTimer mTimer;
    int mFetchesUnderWay = 0;
    std::vector<std::function<void()>> mWhenRefreshed;
    QDateTime mRefreshedUtc = QDateTime::currentDateTimeUtc();

    std::function<QDateTime()> mNowUtc = [] { return QDateTime::currentDateTimeUtc(); };
    std::vector<StationReadings> mFmiStations;
    std::vector<StationReadings> mRoadStations;
    QStringList mLastLeftOut;  // logged when it changes, not at every request
    nlohmann::ordered_json mCameras = nlohmann::ordered_json::array();
    QSet<QString> mPresetIds;
    QHash<QString, CachedPicture> mPictures;
    QHash<QString, std::vector<HttpsEndpoint::Reply>> mWaitingForPicture;
};
