/*
 * Keeps Digitraffic's road weather stations with their readings. Each refresh fetches the station
 * list and station data together, and the sensor list only when listDue allows. The sensor list is
 * applied before the stations because roadStationsFromDigitraffic names readings through mSensors.
 * On any unusable answer the last good data stays, and sensors the list lacks are logged once per
 * name for the life of the source.
 */
#include "infoserver/upstream/road_weather_source.h"

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/live_endpoints.h"

namespace infoserver::upstream {

RoadWeatherSource::RoadWeatherSource(QUrl host, QString api, QNetworkAccessManager& network,
                                     UpstreamShared& shared)
    : UpstreamSource("Digitraffic road weather", network, shared),
      mHost(std::move(host)),
      mApi(std::move(api)) {}

void RoadWeatherSource::refresh() {
    QList<QUrl> urls{roadWeatherUrl(mHost, mApi, "stations"),
                     roadWeatherUrl(mHost, mApi, "stations/data")};
    if (listDue(mSensorsFetchedUtc))
        urls << roadWeatherUrl(mHost, mApi, "sensors");
    fetch(urls, [this](std::vector<UpstreamAnswer>& answers) {
        // Stations and data are at 0 and 1; the sensor list, when asked for, is the third URL.
        if (answers.size() > 2)
            applySensors(answers[2]);
        applyStations(answers[0], answers[1]);
    });
}

void RoadWeatherSource::applySensors(const UpstreamAnswer& answer) {
    if (!usable(answer))
        return;
    RoadSensorListConversion converted = roadSensorsFromDigitraffic(answer.body);
    if (!converted.error.isEmpty()) {
        common::serverLog("Digitraffic road weather: unusable sensor list (" + converted.error +
                          "); keeping the last good one");
        return;
    }
    mSensors = std::move(converted.sensors);
    mSensorsFetchedUtc = QDateTime::currentDateTimeUtc();
    common::serverLog(
        QStringLiteral("Digitraffic road weather: %1 sensors").arg(mSensors.nameOf.size()));
    // mMissingSensorsLogged is never cleared, so a sensor that stays missing across later list
    // fetches is reported only the first time.
    for (const QString& missing : roadSensorsMissingFrom(mSensors)) {
        if (mMissingSensorsLogged.contains(missing))
            continue;
        mMissingSensorsLogged.insert(missing);
        common::serverLog("Digitraffic road weather: the sensor list has no " + missing +
                          " by id or by name");
    }
}

void RoadWeatherSource::applyStations(const UpstreamAnswer& stationList,
                                      const UpstreamAnswer& sensorData) {
    if (!usable(stationList) || !usable(sensorData))
        return;
    RoadWeatherConversion converted =
        roadStationsFromDigitraffic(stationList.body, sensorData.body, mSensors);
    // Left-out stations are logged even when the conversion fails as a whole, while withheld
    // readings are logged only once the list is accepted.
    logLeftOut(converted.dropped);
    if (!usableList(converted.error, converted.stations.empty()))
        return;
    logWithheld(converted.withheld);
    mStations = std::move(converted.stations);
    common::serverLog(
        QStringLiteral("Digitraffic road weather: %1 road weather stations").arg(mStations.size()));
}

void RoadWeatherSource::logWithheld(const QMap<QString, int>& withheld) {
    if (withheld.isEmpty())
        return;
    QStringList reasons;
    int total = 0;
    for (auto it = withheld.cbegin(); it != withheld.cend(); ++it) {
        // For example, withheld {"stale": 3, "unknown sensor": 2} logs "withheld 5 readings (3
        // stale, 2 unknown sensor)", in QMap's key order.
        reasons << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        total += it.value();
    }
    common::serverLog(QStringLiteral("Digitraffic road weather: withheld %1 readings (%2)")
                          .arg(total)
                          .arg(reasons.join(", ")));
}

}  // namespace infoserver::upstream
