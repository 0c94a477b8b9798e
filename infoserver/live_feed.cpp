#include "infoserver/live_feed.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "infoserver/digitraffic_cameras.h"
#include "infoserver/digitraffic_weather.h"
#include "infoserver/fmi_observations.h"
#include "infoserver/measurement_names.h"
#include "infoserver/server_log.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kRefreshInterval = 10min;
constexpr qint64 kPictureLifetimeSecs = 10 * 60;  // Digitraffic's cameras update about this often
constexpr int kTransferTimeoutMs = 60000;         // a stuck source must not stall the next refresh
constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

QString failureOf(QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (status != 200)
        return QStringLiteral("status %1").arg(status);
    return {};
}

}  // namespace

LiveFeed::LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
                   QObject* parent)
    : QObject(parent),
      mEndpoints(std::move(endpoints)),
      mExtraCaCertificates(std::move(extraCaCertificates)) {
    mTimer.setInterval(kRefreshInterval);
    connect(&mTimer, &QTimer::timeout, this, [this] { refreshNow(); });
}

void LiveFeed::start() {
    refreshNow();
    mTimer.start();
}

QNetworkReply* LiveFeed::get(const QUrl& url) {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(mExtraCaCertificates);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Kelivisio-infoserver/1.0");
    // Digitraffic asks its users to name themselves.
    request.setRawHeader("Digitraffic-User", "Kelivisio/infoserver");
    return mNetwork.get(request);
}

QUrl LiveFeed::fmiQueryUrl() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QUrlQuery query;
    query.addQueryItem("service", "WFS");
    query.addQueryItem("version", "2.0.0");
    query.addQueryItem("request", "getFeature");
    query.addQueryItem("storedquery_id", "fmi::observations::weather::multipointcoverage");
    query.addQueryItem("bbox", "19.0,59.5,31.6,70.1");  // Finland
    query.addQueryItem("parameters", servedMeasurementCodes().join(','));
    query.addQueryItem("timestep", "10");
    query.addQueryItem("starttime", now.addSecs(-3600).toString(Qt::ISODate));
    query.addQueryItem("endtime", now.toString(Qt::ISODate));
    QUrl url = mEndpoints.fmiWfs;
    url.setQuery(query);
    return url;
}

void LiveFeed::setClock(std::function<QDateTime()> nowUtc) {
    mNowUtc = std::move(nowUtc);
}

void LiveFeed::refreshNow(std::function<void()> done) {
    if (done)
        mWhenRefreshed.push_back(std::move(done));
    if (mFetchesUnderWay > 0)
        return;  // the fetches under way will call `done`
    mFetchesUnderWay = 3;
    QNetworkReply* stations = get(fmiQueryUrl());
    connect(stations, &QNetworkReply::finished, this, [this, stations] {
        applyStations(stations);
        stations->deleteLater();
        fetchFinished();
    });
    QNetworkReply* cameras = get(mEndpoints.digitrafficStations);
    connect(cameras, &QNetworkReply::finished, this, [this, cameras] {
        applyCameras(cameras);
        cameras->deleteLater();
        fetchFinished();
    });
    // The road stations need both their list and their readings.
    QNetworkReply* roadList = get(roadWeatherUrl(mEndpoints.roadWeather, "stations"));
    QNetworkReply* roadData = get(roadWeatherUrl(mEndpoints.roadWeather, "stations/data"));
    auto roadFinished = [this, roadList, roadData] {
        if (!roadList->isFinished() || !roadData->isFinished())
            return;
        applyRoadWeather(roadList, roadData);
        roadList->deleteLater();
        roadData->deleteLater();
        fetchFinished();
    };
    connect(roadList, &QNetworkReply::finished, this, roadFinished);
    connect(roadData, &QNetworkReply::finished, this, roadFinished);
}

void LiveFeed::fetchFinished() {
    if (--mFetchesUnderWay > 0)
        return;
    // Even if every fetch failed: readings may have grown too old meanwhile.
    mRefreshedUtc = QDateTime::currentDateTimeUtc();
    auto callbacks = std::move(mWhenRefreshed);
    mWhenRefreshed.clear();
    for (auto& callback : callbacks)
        callback();
}

void LiveFeed::applyStations(QNetworkReply* reply) {
    if (const QString failure = failureOf(reply); !failure.isEmpty()) {
        serverLog("FMI observations: fetch failed (" + failure + "); keeping the last good data");
        return;
    }
    FmiConversion converted = stationsFromFmiWfs(reply->readAll());
    for (const QString& dropped : converted.dropped)
        serverLog("FMI observations: left out " + dropped);
    if (!converted.error.isEmpty() || converted.stations.empty()) {
        serverLog("FMI observations: unusable answer (" +
                  (converted.error.isEmpty() ? QStringLiteral("no stations") : converted.error) +
                  "); keeping the last good data");
        return;
    }
    mFmiStations = std::move(converted.stations);
    serverLog(QStringLiteral("FMI observations: %1 weather stations").arg(mFmiStations.size()));
}

void LiveFeed::applyRoadWeather(QNetworkReply* stationList, QNetworkReply* sensorData) {
    for (QNetworkReply* reply : {stationList, sensorData}) {
        if (const QString failure = failureOf(reply); !failure.isEmpty()) {
            serverLog("Digitraffic road weather: fetch of " +
                      reply->url().toString(QUrl::FullyEncoded) + " failed (" + failure +
                      "); keeping the last good data");
            return;
        }
    }
    RoadWeatherConversion converted =
        roadStationsFromDigitraffic(stationList->readAll(), sensorData->readAll());
    for (const QString& dropped : converted.dropped)
        serverLog("Digitraffic road weather: left out " + dropped);
    if (!converted.error.isEmpty() || converted.stations.empty()) {
        serverLog("Digitraffic road weather: unusable answer (" +
                  (converted.error.isEmpty() ? QStringLiteral("no stations") : converted.error) +
                  "); keeping the last good data");
        return;
    }
    mRoadStations = std::move(converted.stations);
    serverLog(QStringLiteral("Digitraffic road weather: %1 road weather stations")
                  .arg(mRoadStations.size()));
}

void LiveFeed::applyCameras(QNetworkReply* reply) {
    if (const QString failure = failureOf(reply); !failure.isEmpty()) {
        serverLog("Digitraffic cameras: fetch failed (" + failure +
                  "); keeping the last good data");
        return;
    }
    CameraConversion converted = camerasFromDigitraffic(reply->readAll());
    for (const QString& dropped : converted.dropped)
        serverLog("Digitraffic cameras: left out " + dropped);
    if (!converted.error.isEmpty() || converted.cameras.empty()) {
        serverLog("Digitraffic cameras: unusable answer (" +
                  (converted.error.isEmpty() ? QStringLiteral("no stations") : converted.error) +
                  "); keeping the last good data");
        return;
    }
    mCameras = std::move(converted.cameras);
    mPresetIds.clear();
    for (const Json& camera : mCameras) {
        for (const Json& preset : camera["properties"]["presets"])
            mPresetIds.insert(QString::fromStdString(preset["id"].get<std::string>()));
    }
    // Pictures of presets that left the feed, or that are too old, go.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = mPictures.begin(); it != mPictures.end();) {
        if (!mPresetIds.contains(it.key()) || it->fetchedUtc.secsTo(now) >= kPictureLifetimeSecs)
            it = mPictures.erase(it);
        else
            ++it;
    }
    serverLog(QStringLiteral("Digitraffic cameras: %1 camera stations, %2 presets")
                  .arg(mCameras.size())
                  .arg(mPresetIds.size()));
}

DataPeriod LiveFeed::period() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Until the first refresh has finished, and while one is under way, new data may come at
    // any moment.
    const QDateTime next =
        mTimer.isActive() && mFetchesUnderWay == 0 ? now.addMSecs(mTimer.remainingTime()) : now;
    return {mRefreshedUtc, next};
}

nlohmann::ordered_json LiveFeed::feed() {
    std::vector<StationReadings> stations = mFmiStations;
    stations.insert(stations.end(), mRoadStations.begin(), mRoadStations.end());
    StationDocument document = stationDocumentAt(stations, mNowUtc());
    if (document.leftOut != mLastLeftOut) {
        for (const QString& leftOut : document.leftOut)
            serverLog("Feed: left out " + leftOut);
        mLastLeftOut = document.leftOut;
    }
    return {{"stations", std::move(document.stations)}, {"cameras", mCameras}};
}

QUrl LiveFeed::roadWeatherUrl(const QUrl& host, const QString& path) {
    QString fullPath = host.path(QUrl::FullyEncoded);
    if (!fullPath.endsWith('/'))
        fullPath += '/';
    fullPath += "api/weather/v1/" + path;
    QUrl url = host;
    url.setQuery(QString());
    url.setPath(fullPath, QUrl::TolerantMode);
    return url;
}

QUrl LiveFeed::pictureUrl(const QUrl& base, const QString& presetId) {
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith('/'))
        path += '/';
    path += QString::fromLatin1(QUrl::toPercentEncoding(presetId)) + ".jpg";
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

void LiveFeed::picture(const QString& presetId, HttpsEndpoint::Reply reply) {
    // Only ids of the current feed ever become requests.
    if (!mPresetIds.contains(presetId)) {
        reply(HttpAnswer::text(404, QStringLiteral("no such preset")));
        return;
    }
    if (const auto cached = mPictures.constFind(presetId);
        cached != mPictures.constEnd() &&
        cached->fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) < kPictureLifetimeSecs) {
        reply(HttpAnswer::jpeg(cached->jpeg));
        return;
    }
    auto& waiting = mWaitingForPicture[presetId];
    waiting.push_back(std::move(reply));
    if (waiting.size() > 1)
        return;  // one fetch serves everyone who asks meanwhile
    QNetworkReply* fetch = get(pictureUrl(mEndpoints.weathercamPictures, presetId));
    connect(fetch, &QNetworkReply::downloadProgress, fetch, [fetch](qint64 received, qint64) {
        if (received > kMaxPictureBytes)
            fetch->abort();
    });
    connect(fetch, &QNetworkReply::finished, this, [this, presetId, fetch] {
        finishPicture(presetId, fetch);
        fetch->deleteLater();
    });
}

void LiveFeed::finishPicture(const QString& presetId, QNetworkReply* reply) {
    const std::vector<HttpsEndpoint::Reply> waiting = mWaitingForPicture.take(presetId);
    QString failure = failureOf(reply);
    const QByteArray body = failure.isEmpty() ? reply->readAll() : QByteArray();
    if (failure.isEmpty() && !body.startsWith("\xFF\xD8\xFF"))
        failure = QStringLiteral("the answer is not a JPEG");
    if (!failure.isEmpty()) {
        serverLog("Picture " + reply->url().toString(QUrl::FullyEncoded) + ": " + failure);
        for (const auto& reply : waiting)
            reply(HttpAnswer::text(502, QStringLiteral("the camera picture could not be fetched")));
        return;
    }
    mPictures.insert(presetId, {body, QDateTime::currentDateTimeUtc()});
    for (const auto& reply : waiting)
        reply(HttpAnswer::jpeg(body));
}
