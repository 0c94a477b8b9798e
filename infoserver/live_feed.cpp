#include "infoserver/live_feed.h"

#include <QLocale>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "infoserver/digitraffic_cameras.h"
#include "infoserver/fmi_observations.h"
#include "infoserver/forecast_sections.h"
#include "infoserver/measurement_names.h"
#include "infoserver/server_log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRefreshInterval = 10min;
constexpr qint64 kListLifetimeSecs = 24 * 3600;   // sensor list and forecast sections
constexpr qint64 kPictureLifetimeSecs = 10 * 60;  // Digitraffic's cameras update about this often

// A header's value as a log line may show it.
QString printable(const QByteArray& value) {
    QString shown;
    for (const char c : value.left(100))
        shown += c >= 0x20 && c < 0x7f ? QChar(c) : QChar('?');
    return shown;
}

QUrl withPath(const QUrl& base, const QString& suffix) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith('/'))
        path.chop(1);
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path + suffix, QUrl::TolerantMode);
    return url;
}

// Whether a list that changes seldom, last fetched at `fetchedUtc` (never: invalid), is to be
// fetched again.
bool listDue(const QDateTime& fetchedUtc) {
    return !fetchedUtc.isValid() ||
           fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) >= kListLifetimeSecs;
}

// Logs the stations that a conversion of a source's list left out; whether the list is usable (no
// error, some stations), and if not, why.
bool usableStations(const char* sourceName, const QStringList& dropped, const QString& error,
                    bool noStations) {
    const QString name = QString::fromLatin1(sourceName);
    for (const QString& station : dropped)
        serverLog(name + ": left out " + station);
    if (error.isEmpty() && !noStations)
        return true;
    serverLog(name + ": unusable answer (" +
              (error.isEmpty() ? QStringLiteral("no stations") : error) +
              "); keeping the last good data");
    return false;
}

}  // namespace

LiveFeed::LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
                   QObject* parent)
    : QObject(parent),
      mEndpoints(std::move(endpoints)),
      mExtraCaCertificates(std::move(extraCaCertificates)) {
    mPictureLimits = {20 * 1024 * 1024, 30s, 30s};
    mTimer.setInterval(kRefreshInterval);
    connect(&mTimer, &QTimer::timeout, this, [this] { refreshNow(); });
}

void LiveFeed::start() {
    refreshNow();
    mTimer.start();
}

void LiveFeed::setClock(std::function<QDateTime()> nowUtc) {
    mNowUtc = std::move(nowUtc);
}

void LiveFeed::setLimits(const UpstreamLimits& sources, const UpstreamLimits& pictures) {
    mSourceLimits = sources;
    mPictureLimits = pictures;
}

QNetworkRequest LiveFeed::requestFor(const QUrl& url) const {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(mExtraCaCertificates);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Kelivisio-infoserver/1.0");
    // Digitraffic asks its users to name themselves.
    request.setRawHeader("Digitraffic-User", "Kelivisio/infoserver");
    return request;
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

QUrl LiveFeed::roadUrl(const QString& path) const {
    return roadWeatherUrl(mEndpoints.roadWeather, mEndpoints.roadWeatherApi, path);
}

void LiveFeed::refreshNow(std::function<void()> done) {
    if (done)
        mWhenRefreshed.push_back(std::move(done));
    // Each source on its own: one that is slow or stuck delays no other.
    refreshFmi();
    refreshRoadWeather();
    refreshForecasts();
    refreshCameras();
    // Every source is left alone now: the callers still hear of it, later.
    if (!anyUnderWay())
        QMetaObject::invokeMethod(this, &LiveFeed::tellRefreshed, Qt::QueuedConnection);
}

bool LiveFeed::anyUnderWay() const {
    return std::any_of(mSources.begin(), mSources.end(),
                       [](const Source& source) { return source.underWay; });
}

void LiveFeed::tellRefreshed() {
    auto callbacks = std::move(mWhenRefreshed);
    mWhenRefreshed.clear();
    for (auto& callback : callbacks)
        callback();
}

void LiveFeed::fetchSource(SourceIndex index, const QList<QUrl>& urls,
                           std::function<void(std::vector<UpstreamAnswer>&)> apply) {
    Source& source = mSources[index];
    if (source.underWay)
        return;
    if (source.leftAloneUntilUtc.isValid() &&
        QDateTime::currentDateTimeUtc() < source.leftAloneUntilUtc)
        return;
    source.underWay = true;
    auto answers = std::make_shared<std::vector<UpstreamAnswer>>(urls.size());
    auto pending = std::make_shared<int>(static_cast<int>(urls.size()));
    for (int i = 0; i < urls.size(); ++i) {
        fetchUpstream(mSourceNetworks[index], requestFor(urls[i]), mSourceLimits, this,
                      [this, index, i, answers, pending, apply](UpstreamAnswer answer) {
                          noteHead(mSources[index].name, answer);
                          (*answers)[i] = std::move(answer);
                          if (--*pending > 0)
                              return;
                          leaveAloneIfBusy(index, *answers);
                          apply(*answers);
                          sourceFinished(index);
                      });
    }
}

void LiveFeed::noteHead(const char* sourceName, const UpstreamAnswer& answer, bool byHost) {
    if (answer.deprecation.isEmpty() && answer.sunset.isEmpty())
        return;
    // Once a day per address: an operator learns of a removal months ahead, without a flood.
    // Pictures have an address each, so their host stands for them all.
    const QString address =
        answer.url
            .adjusted(byHost ? QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                             : QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString(QUrl::FullyEncoded);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    if (mDeprecationLogged.value(address) == today)
        return;
    mDeprecationLogged.insert(address, today);
    const QDate sunset = sunsetDay(answer.sunset);
    QString message = QString::fromLatin1(sourceName) + ": " + address + " is deprecated";
    // RFC 9745 writes the day of the deprecation as "@<seconds since 1970>".
    bool isNumber = false;
    const qint64 since = answer.deprecation.trimmed().startsWith('@')
                             ? answer.deprecation.trimmed().mid(1).toLongLong(&isNumber)
                             : 0;
    if (isNumber)
        message +=
            " since " + QDateTime::fromSecsSinceEpoch(since, Qt::UTC).date().toString(Qt::ISODate);
    if (sunset.isValid())
        message += " and goes after " + sunset.toString(Qt::ISODate);
    message +=
        " (Deprecation: " + (answer.deprecation.isEmpty() ? "-" : printable(answer.deprecation)) +
        ", Sunset: " + (answer.sunset.isEmpty() ? "-" : printable(answer.sunset)) + ")";
    serverLog(message);
}

void LiveFeed::leaveAloneIfBusy(SourceIndex index, const std::vector<UpstreamAnswer>& answers) {
    const auto busy = std::find_if(answers.begin(), answers.end(),
                                   [](const UpstreamAnswer& answer) { return answer.busy; });
    if (busy == answers.end())
        return;
    // Asking again at once would only add to the load: not before the next period, or the time
    // the upstream named.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime until = mTimer.isActive()
                          ? now.addMSecs(std::max(0, mTimer.remainingTime() - 1000))
                          : now.addSecs(std::chrono::seconds(kRefreshInterval).count());
    if (busy->retryAfterUtc.isValid())
        until = busy->retryAfterUtc;
    Source& source = mSources[index];
    source.leftAloneUntilUtc = until;
    serverLog(QStringLiteral("%1: %2 answered %3; not asked again before %4, keeping the last "
                             "good data")
                  .arg(QString::fromLatin1(source.name), busy->url.toString(QUrl::FullyEncoded))
                  .arg(busy->status)
                  .arg(until.toString(Qt::ISODate)));
}

bool LiveFeed::usable(const Source& source, const UpstreamAnswer& answer) const {
    if (answer.failure.isEmpty())
        return true;
    if (answer.busy)
        return false;  // said once already
    serverLog(QString::fromLatin1(source.name) + ": fetch of " +
              answer.url.toString(QUrl::FullyEncoded) + " failed (" + answer.failure +
              "); keeping the last good data");
    return false;
}

void LiveFeed::sourceFinished(SourceIndex index) {
    Source& source = mSources[index];
    source.underWay = false;
    mRefreshedUtc = QDateTime::currentDateTimeUtc();
    if (!anyUnderWay())
        tellRefreshed();
}

void LiveFeed::refreshFmi() {
    fetchSource(kFmi, {fmiQueryUrl()},
                [this](std::vector<UpstreamAnswer>& answers) { applyStations(answers[0]); });
}

void LiveFeed::refreshRoadWeather() {
    QList<QUrl> urls{roadUrl("stations"), roadUrl("stations/data")};
    if (listDue(mRoadSensorsFetchedUtc))
        urls << roadUrl("sensors");
    fetchSource(kRoadWeather, urls, [this](std::vector<UpstreamAnswer>& answers) {
        if (answers.size() > 2)
            applyRoadSensors(answers[2]);
        applyRoadWeather(answers[0], answers[1]);
    });
}

void LiveFeed::refreshForecasts() {
    QList<QUrl> urls{roadUrl("forecast-sections/forecasts")};
    if (listDue(mSectionsFetchedUtc))
        urls << roadUrl("forecast-sections");
    fetchSource(kForecasts, urls, [this](std::vector<UpstreamAnswer>& answers) {
        const Source& source = mSources[kForecasts];
        if (answers.size() > 1 && usable(source, answers[1])) {
            ForecastSectionsConversion sections = forecastSectionsFromDigitraffic(answers[1].body);
            if (sections.error.isEmpty() && !sections.sections.empty()) {
                mForecastSections = ForecastSectionIndex(sections.sections);
                mSectionsFetchedUtc = QDateTime::currentDateTimeUtc();
                serverLog(QStringLiteral("%1: %2 forecast sections")
                              .arg(QString::fromLatin1(source.name))
                              .arg(sections.sections.size()));
            } else {
                serverLog(QString::fromLatin1(source.name) + ": unusable forecast sections (" +
                          (sections.error.isEmpty() ? QStringLiteral("none") : sections.error) +
                          "); keeping the last good ones");
            }
        }
        if (usable(source, answers[0])) {
            RoadForecastsConversion forecasts = roadForecastsFromDigitraffic(answers[0].body);
            if (forecasts.error.isEmpty()) {
                mForecastOf = std::move(forecasts.sections);
                serverLog(QStringLiteral("%1: forecasts of %2 sections")
                              .arg(QString::fromLatin1(source.name))
                              .arg(mForecastOf.size()));
            } else {
                serverLog(QString::fromLatin1(source.name) + ": unusable forecasts (" +
                          forecasts.error + "); keeping the last good data");
            }
        }
    });
}

void LiveFeed::refreshCameras() {
    const QUrl list = mEndpoints.digitrafficStations;
    fetchSource(
        kCameras, {list, withPath(list, "/data")},
        [this](std::vector<UpstreamAnswer>& answers) { applyCameras(answers[0], answers[1]); });
}

void LiveFeed::applyStations(const UpstreamAnswer& answer) {
    const Source& source = mSources[kFmi];
    if (!usable(source, answer))
        return;
    FmiConversion converted = stationsFromFmiWfs(answer.body);
    if (!usableStations(source.name, converted.dropped, converted.error,
                        converted.stations.empty()))
        return;
    mFmiStations = std::move(converted.stations);
    serverLog(QStringLiteral("FMI observations: %1 weather stations").arg(mFmiStations.size()));
}

void LiveFeed::applyRoadSensors(const UpstreamAnswer& answer) {
    const Source& source = mSources[kRoadWeather];
    if (!usable(source, answer))
        return;
    RoadSensorListConversion converted = roadSensorsFromDigitraffic(answer.body);
    if (!converted.error.isEmpty()) {
        serverLog("Digitraffic road weather: unusable sensor list (" + converted.error +
                  "); keeping the last good one");
        return;
    }
    mRoadSensors = std::move(converted.sensors);
    mRoadSensorsFetchedUtc = QDateTime::currentDateTimeUtc();
    serverLog(
        QStringLiteral("Digitraffic road weather: %1 sensors").arg(mRoadSensors.nameOf.size()));
    for (const QString& missing : roadSensorsMissingFrom(mRoadSensors)) {
        if (mMissingSensorsLogged.contains(missing))
            continue;
        mMissingSensorsLogged.insert(missing);
        serverLog("Digitraffic road weather: the sensor list has no " + missing +
                  " by id or by name");
    }
}

void LiveFeed::applyRoadWeather(const UpstreamAnswer& stationList,
                                const UpstreamAnswer& sensorData) {
    const Source& source = mSources[kRoadWeather];
    if (!usable(source, stationList) || !usable(source, sensorData))
        return;
    RoadWeatherConversion converted =
        roadStationsFromDigitraffic(stationList.body, sensorData.body, mRoadSensors);
    if (!usableStations(source.name, converted.dropped, converted.error,
                        converted.stations.empty()))
        return;
    if (!converted.withheld.isEmpty()) {
        QStringList reasons;
        int total = 0;
        for (auto it = converted.withheld.cbegin(); it != converted.withheld.cend(); ++it) {
            reasons << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
            total += it.value();
        }
        serverLog(QStringLiteral("Digitraffic road weather: withheld %1 readings (%2)")
                      .arg(total)
                      .arg(reasons.join(", ")));
    }
    mRoadStations = std::move(converted.stations);
    serverLog(QStringLiteral("Digitraffic road weather: %1 road weather stations")
                  .arg(mRoadStations.size()));
}

void LiveFeed::applyCameras(const UpstreamAnswer& list, const UpstreamAnswer& pictureTimes) {
    const Source& source = mSources[kCameras];
    if (usable(source, pictureTimes)) {
        PictureTimes times = pictureTimesFromDigitraffic(pictureTimes.body);
        if (times.error.isEmpty())
            mPictureTimes = std::move(times.ofPreset);
        else
            serverLog("Digitraffic cameras: unusable picture times (" + times.error +
                      "); keeping the last good ones");
    }
    if (usable(source, list)) {
        CameraConversion converted = camerasFromDigitraffic(list.body);
        if (usableStations(source.name, converted.dropped, converted.error,
                           converted.cameras.empty()))
            mCameraList = std::move(converted.cameras);
    }
    updateCurrentCameras();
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

void LiveFeed::updateCurrentCameras() {
    CurrentCameras current = camerasWithCurrentPictures(mCameraList, mPictureTimes, mNowUtc());
    if (current.leftOut != mLastCamerasLeftOut) {
        for (const QString& leftOut : current.leftOut)
            serverLog("Digitraffic cameras: left out " + leftOut);
        mLastCamerasLeftOut = current.leftOut;
    }
    mCameras = std::move(current.cameras);
    mPresetIds.clear();
    for (const Json& camera : mCameras) {
        for (const Json& preset : camera["properties"]["presets"])
            mPresetIds.insert(QString::fromStdString(preset["id"].get<std::string>()));
    }
}

DataPeriod LiveFeed::period() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Until the first refresh has finished, and while one is under way, new data may come at
    // any moment.
    const QDateTime next =
        mTimer.isActive() && !anyUnderWay() ? now.addMSecs(mTimer.remainingTime()) : now;
    return {mRefreshedUtc, next};
}

Json LiveFeed::feed() {
    std::vector<StationReadings> stations = mFmiStations;
    const std::size_t firstRoad = stations.size();
    stations.insert(stations.end(), mRoadStations.begin(), mRoadStations.end());
    // The forecast of the road beside each road station, after its readings.
    for (std::size_t i = firstRoad; i < stations.size(); ++i) {
        const auto section = mForecastSections.nearest({stations[i].lat, stations[i].lon});
        const auto forecast = section ? mForecastOf.constFind(section->id) : mForecastOf.constEnd();
        if (forecast == mForecastOf.constEnd())
            continue;
        std::vector<Reading> rows = roadForecastReadings(*forecast);
        for (Reading& row : rows)
            row.forecast = true;
        stations[i].readings.insert(stations[i].readings.end(),
                                    std::make_move_iterator(rows.begin()),
                                    std::make_move_iterator(rows.end()));
    }
    StationDocument document = stationDocumentAt(stations, mNowUtc());
    if (document.leftOut != mLastLeftOut) {
        for (const QString& leftOut : document.leftOut)
            serverLog("Feed: left out " + leftOut);
        mLastLeftOut = document.leftOut;
    }
    updateCurrentCameras();
    return {{"stations", std::move(document.stations)}, {"cameras", mCameras}};
}

QUrl LiveFeed::roadWeatherUrl(const QUrl& host, const QString& api, const QString& path) {
    QString fullPath = host.path(QUrl::FullyEncoded);
    if (!fullPath.endsWith('/'))
        fullPath += '/';
    QString prefix = api;
    while (prefix.startsWith('/'))
        prefix.remove(0, 1);
    while (prefix.endsWith('/'))
        prefix.chop(1);
    fullPath += prefix + '/' + path;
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
    fetchUpstream(mPictureNetwork, requestFor(pictureUrl(mEndpoints.weathercamPictures, presetId)),
                  mPictureLimits, this, [this, presetId](UpstreamAnswer answer) {
                      noteHead("Digitraffic camera pictures", answer, true);
                      finishPicture(presetId, answer);
                  });
}

void LiveFeed::finishPicture(const QString& presetId, const UpstreamAnswer& answer) {
    const std::vector<HttpsEndpoint::Reply> waiting = mWaitingForPicture.take(presetId);
    QString failure = answer.failure;
    if (failure.isEmpty() && !answer.body.startsWith("\xFF\xD8\xFF"))
        failure = QStringLiteral("the answer is not a JPEG");
    if (!failure.isEmpty()) {
        serverLog("Picture " + answer.url.toString(QUrl::FullyEncoded) + ": " + failure);
        for (const auto& reply : waiting)
            reply(answer.pastDeadline
                      ? HttpAnswer::text(504, QStringLiteral("the camera took too long to answer"))
                      : HttpAnswer::text(
                            502, QStringLiteral("the camera picture could not be fetched")));
        return;
    }
    mPictures.insert(presetId, {answer.body, QDateTime::currentDateTimeUtc()});
    for (const auto& reply : waiting)
        reply(HttpAnswer::jpeg(answer.body));
}
