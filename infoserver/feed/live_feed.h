#pragma once

// The live data: FMI's observations, Digitraffic's road weather stations, their road-condition
// forecasts and the camera stations, each a source of its own (infoserver/upstream/) fetched
// every 10 minutes, put together into the feed; camera pictures fetched on demand and kept 10
// minutes. A failed fetch keeps the last good data; readings that grow old meanwhile are shown
// as missing, and stations with only old readings are left out. An upstream that asks to be
// left alone (429, 503) is, for the rest of its period.

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "infoserver/feed/feed_source.h"
#include "infoserver/upstream/camera_source.h"
#include "infoserver/upstream/fmi_source.h"
#include "infoserver/upstream/live_endpoints.h"
#include "infoserver/upstream/road_forecast_source.h"
#include "infoserver/upstream/road_weather_source.h"
#include "infoserver/upstream/upstream_source.h"
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

class LiveFeed final : public QObject, public FeedSource {
public:
    LiveFeed(const upstream::LiveEndpoints& endpoints, QList<QSslCertificate> extraCaCertificates,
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
    void setLimits(const upstream::UpstreamLimits& sources,
                   const upstream::UpstreamLimits& pictures);

    [[nodiscard]] Json feed() override;
    void picture(const QString& presetId, upstream::PictureReply reply) override;
    // From the end of the last refresh to the next one.
    [[nodiscard]] DataPeriod period() const override;

private:
    [[nodiscard]] bool anyUnderWay() const;
    // Runs and forgets the callers' `done`s.
    void tellRefreshed();
    void fetchEnded();
    // The readings of both kinds of station, each road station's followed by the forecast of
    // the road beside it.
    [[nodiscard]] std::vector<upstream::StationReadings> stationsWithForecasts() const;

    QTimer mTimer;
    std::vector<std::function<void()>> mWhenRefreshed;
    QDateTime mRefreshedUtc = QDateTime::currentDateTimeUtc();
    QStringList mLastLeftOut;  // logged when it changes, not at every request
    upstream::UpstreamShared mShared;
    upstream::FmiSource mFmi;
    upstream::RoadWeatherSource mRoadWeather;
    upstream::RoadForecastSource mForecasts;
    upstream::CameraSource mCameras;

    // One network per source and one for the pictures: Qt shares a few connections per host
    // within a manager, and a source whose answers hang must not hold those that another one
    // waits for. Last, so that they and their replies go first, while everything a reply
    // reaches is whole; the sources only hold them.
    QNetworkAccessManager mFmiNetwork;
    QNetworkAccessManager mRoadWeatherNetwork;
    QNetworkAccessManager mForecastNetwork;
    QNetworkAccessManager mCameraNetwork;
    QNetworkAccessManager mPictureNetwork;
};

}  // namespace infoserver::feed
