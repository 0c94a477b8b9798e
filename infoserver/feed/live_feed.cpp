/*
 * Puts the live feed together from four upstream sources. Each source has its own network manager,
 * and all of them share one UpstreamShared, which gives them this object as context, the extra CA
 * certificates, the clock, the start of the next period, and a hook for when a fetch ends.
 * refreshNow starts every source; after start(), the timer repeats this every 10 minutes. Callers'
 * `done` callbacks wait in mWhenRefreshed and run once no source is under way. feed() merges FMI
 * stations with road stations and their forecasts, and pictures go straight to the camera source.
 */
#include "infoserver/feed/live_feed.h"

#include <algorithm>
#include <chrono>

#include "infoserver/common/server_log.h"

namespace infoserver::feed {

namespace {

using namespace std::chrono_literals;

constexpr auto kRefreshInterval = 10min;

}  // namespace

LiveFeed::LiveFeed(const upstream::LiveEndpoints& endpoints,
                   QList<QSslCertificate> extraCaCertificates, QObject* parent)
    : QObject(parent),
      mFmi(endpoints.fmiWfs, mFmiNetwork, mShared),
      mRoadWeather(endpoints.roadWeather, endpoints.roadWeatherApi, mRoadWeatherNetwork, mShared),
      mForecasts(endpoints.roadWeather, endpoints.roadWeatherApi, mForecastNetwork, mShared),
      mCameras(endpoints.digitrafficStations, endpoints.weathercamPictures, mCameraNetwork,
               mPictureNetwork, mShared) {
    mShared.context = this;
    mShared.extraCaCertificates = std::move(extraCaCertificates);
    // While the timer runs, the next period starts one second before it fires, e.g. 125000 ms
    // remaining gives now + 124 s. Before start() it is 10 minutes from now.
    mShared.nextPeriodUtc = [this](const QDateTime& now) {
        return mTimer.isActive() ? now.addMSecs(std::max(0, mTimer.remainingTime() - 1000))
                                 : now.addSecs(std::chrono::seconds(kRefreshInterval).count());
    };
    // Each source calls this when a fetch of its own ends, which is how a refresh learns that it
    // is complete.
    mShared.fetchEnded = [this] { fetchEnded(); };
    mTimer.setInterval(kRefreshInterval);
    connect(&mTimer, &QTimer::timeout, this, [this] { refreshNow(); });
}

void LiveFeed::start() {
    // The first fetch happens at once; the timer then repeats it every 10 minutes.
    refreshNow();
    mTimer.start();
}

void LiveFeed::setClock(std::function<QDateTime()> nowUtc) {
    mShared.nowUtc = std::move(nowUtc);
}

// The four sources share one set of limits, and the pictures get their own.
void LiveFeed::setLimits(const upstream::UpstreamLimits& sources,
                         const upstream::UpstreamLimits& pictures) {
    mFmi.setLimits(sources);
    mRoadWeather.setLimits(sources);
    mForecasts.setLimits(sources);
    mCameras.setLimits(sources);
    mCameras.setPictureLimits(pictures);
}

void LiveFeed::refreshNow(std::function<void()> done) {
    // Every caller that asks during a refresh is queued, and all of them run when it ends.
    if (done)
        mWhenRefreshed.push_back(std::move(done));
    // Each source on its own: one that is slow or stuck delays no other.
    mFmi.refresh();
    mRoadWeather.refresh();
    mForecasts.refresh();
    mCameras.refresh();
    // Every source is left alone now: the callers still hear of it, later.
    if (!anyUnderWay())
        QMetaObject::invokeMethod(this, &LiveFeed::tellRefreshed, Qt::QueuedConnection);
}

bool LiveFeed::anyUnderWay() const {
    return mFmi.underWay() || mRoadWeather.underWay() || mForecasts.underWay() ||
           mCameras.underWay();
}

void LiveFeed::tellRefreshed() {
    // Moving the list out and clearing it means a `done` added by one of these callbacks waits for
    // the next refresh instead of running in this loop.
    auto callbacks = std::move(mWhenRefreshed);
    mWhenRefreshed.clear();
    for (auto& callback : callbacks)
        callback();
}

void LiveFeed::fetchEnded() {
    // Marks the data as new at the end of each source's fetch.
    mRefreshedUtc = QDateTime::currentDateTimeUtc();
    if (!anyUnderWay())
        tellRefreshed();
}

DataPeriod LiveFeed::period() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Until the first refresh has finished, and while one is under way, new data may come at
    // any moment.
    const QDateTime next =
        mTimer.isActive() && !anyUnderWay() ? now.addMSecs(mTimer.remainingTime()) : now;
    return {mRefreshedUtc, next};
}

std::vector<upstream::StationReadings> LiveFeed::stationsWithForecasts() const {
    std::vector<upstream::StationReadings> stations = mFmi.stations();
    // Road stations start here; FMI stations get no forecast.
    const std::size_t firstRoad = stations.size();
    stations.insert(stations.end(), mRoadWeather.stations().begin(), mRoadWeather.stations().end());
    for (std::size_t i = firstRoad; i < stations.size(); ++i) {
        // A road station without a forecast near it keeps only its readings.
        const upstream::SectionForecast* forecast =
            mForecasts.forecastNear({stations[i].lat, stations[i].lon});
        if (!forecast)
            continue;
        std::vector<upstream::Reading> rows = upstream::roadForecastReadings(*forecast);
        for (upstream::Reading& row : rows)
            row.forecast = true;
        stations[i].readings.insert(stations[i].readings.end(),
                                    std::make_move_iterator(rows.begin()),
                                    std::make_move_iterator(rows.end()));
    }
    return stations;
}

Json LiveFeed::feed() {
    upstream::StationDocument document =
        upstream::stationDocumentAt(stationsWithForecasts(), mShared.nowUtc());
    // The left-out list is logged only when it differs from the one last seen.
    if (document.leftOut != mLastLeftOut) {
        for (const QString& leftOut : document.leftOut)
            common::serverLog("Feed: left out " + leftOut);
        mLastLeftOut = document.leftOut;
    }
    // The camera list is brought up to date before it is read.
    mCameras.updateCurrent();
    return {{"stations", std::move(document.stations)}, {"cameras", mCameras.cameras()}};
}

void LiveFeed::picture(const QString& presetId, upstream::PictureReply reply) {
    mCameras.picture(presetId, std::move(reply));
}

}  // namespace infoserver::feed
