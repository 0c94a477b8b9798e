#pragma once

// The live data: FMI's observations, Digitraffic's road weather stations, their road-condition
// forecasts and the camera stations, each fetched every 10 minutes on its own and turned into
// the feed; camera pictures fetched on demand and kept 10 minutes. A failed fetch keeps the last
// good data; readings that grow old meanwhile are shown as missing, and stations with only old
// readings are left out. An upstream that asks to be left alone (429, 503) is, for the rest of
// its period.
//
// The fetching is in live_feed.cpp, the weather sources in live_feed_sources.cpp, the cameras and
// their pictures in live_feed_cameras.cpp.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include "infoserver/digitraffic_weather.h"
#include "infoserver/feed_source.h"
#include "infoserver/forecast_section_index.h"
#include "infoserver/road_forecasts.h"
#include "infoserver/server_options.h"
#include "infoserver/station_readings.h"
#include "infoserver/upstream_fetch.h"
#include "utils/src/json/json_text.h"

class LiveFeed final : public QObject, public FeedSource {
public:
    LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
             QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LiveFeed)

    // Fetches now and then every refresh interval.
    void start();
    // Fetches every source that is not under way or left alone now; `done` runs when none is
    // under way any more.
    void refreshNow(std::function<void()> done = {});

    // What the age of the readings is measured against; the system clock unless set (a replay
    // of recorded answers sets the time they were recorded at).
    void setClock(std::function<QDateTime()> nowUtc);
    // The limits of the answers of the sources and of the pictures.
    void setLimits(const UpstreamLimits& sources, const UpstreamLimits& pictures);

    [[nodiscard]] Json feed() override;
    void picture(const QString& presetId, HttpsEndpoint::Reply reply) override;
    // From the end of the last refresh to the next one.
    [[nodiscard]] DataPeriod period() const override;

    // The address of a preset's picture: the id percent-encoded as one path segment.
    [[nodiscard]] static QUrl pictureUrl(const QUrl& base, const QString& presetId);
    // <host>/<api>/<path>, under the host's own path (a mirror's prefix) if it has one.
    [[nodiscard]] static QUrl roadWeatherUrl(const QUrl& host, const QString& api,
                                             const QString& path);

private:
    struct Source {
        const char* name;  // as the log names it
        bool underWay = false;
        QDateTime leftAloneUntilUtc;
    };
    enum SourceIndex { kFmi, kRoadWeather, kForecasts, kCameras, kSourceCount };

    struct CachedPicture {
        QByteArray jpeg;
        QDateTime fetchedUtc;
    };

    [[nodiscard]] QNetworkRequest requestFor(const QUrl& url) const;
    [[nodiscard]] QUrl fmiQueryUrl() const;
    [[nodiscard]] QUrl roadUrl(const QString& path) const;
    // Fetches `urls` together for `source`; `apply` gets the answers in their order.
    void fetchSource(SourceIndex index, const QList<QUrl>& urls,
                     std::function<void(std::vector<UpstreamAnswer>&)> apply);
    void noteHead(const char* sourceName, const UpstreamAnswer& answer, bool byHost = false);
    void leaveAloneIfBusy(SourceIndex index, const std::vector<UpstreamAnswer>& answers);
    void sourceFinished(SourceIndex index);
    [[nodiscard]] bool anyUnderWay() const;
    // Runs and forgets the callers' `done`s.
    void tellRefreshed();
    [[nodiscard]] bool usable(const Source& source, const UpstreamAnswer& answer) const;
    // Logs the stations that a conversion of a source's list left out; whether the list is
    // usable (no error, some stations), and if not, why.
    static bool usableStations(const char* sourceName, const QStringList& dropped,
                               const QString& error, bool noStations);

    void refreshFmi();
    void refreshRoadWeather();
    void refreshForecasts();
    void refreshCameras();
    void applyStations(const UpstreamAnswer& answer);
    void applyRoadSensors(const UpstreamAnswer& answer);
    void applyRoadWeather(const UpstreamAnswer& stationList, const UpstreamAnswer& sensorData);
    void applyCameras(const UpstreamAnswer& list, const UpstreamAnswer& pictureTimes);
    void updateCurrentCameras();
    void finishPicture(const QString& presetId, const UpstreamAnswer& answer);

    LiveEndpoints mEndpoints;
    QList<QSslCertificate> mExtraCaCertificates;
    QTimer mTimer;
    UpstreamLimits mSourceLimits;
    UpstreamLimits mPictureLimits;
    std::array<Source, kSourceCount> mSources{{{"FMI observations", false, {}},
                                               {"Digitraffic road weather", false, {}},
                                               {"Digitraffic road forecasts", false, {}},
                                               {"Digitraffic cameras", false, {}}}};
    std::vector<std::function<void()>> mWhenRefreshed;
    QDateTime mRefreshedUtc = QDateTime::currentDateTimeUtc();
    QHash<QString, QDate> mDeprecationLogged;  // by address, the day it was last logged

    std::function<QDateTime()> mNowUtc = [] { return QDateTime::currentDateTimeUtc(); };
    std::vector<StationReadings> mFmiStations;
    std::vector<StationReadings> mRoadStations;
    RoadSensorList mRoadSensors;
    QDateTime mRoadSensorsFetchedUtc;
    QSet<QString> mMissingSensorsLogged;
    ForecastSectionIndex mForecastSections;
    QDateTime mSectionsFetchedUtc;
    QHash<QString, SectionForecast> mForecastOf;  // by section id
    QStringList mLastLeftOut;                     // logged when it changes, not at every request
    Json mCameraList = Json::array();
    QHash<QString, QDateTime> mPictureTimes;
    Json mCameras = Json::array();
    QStringList mLastCamerasLeftOut;
    QSet<QString> mPresetIds;
    QHash<QString, CachedPicture> mPictures;
    QHash<QString, std::vector<HttpsEndpoint::Reply>> mWaitingForPicture;

    // One per source and one for the pictures: Qt shares a few connections per host within a
    // manager, and a source whose answers hang must not hold those that another one waits for.
    // Last, so that they and their replies go first, while everything a reply reaches is whole.
    std::array<QNetworkAccessManager, kSourceCount> mSourceNetworks;
    QNetworkAccessManager mPictureNetwork;
};
