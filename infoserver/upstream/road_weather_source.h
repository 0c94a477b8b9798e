#pragma once

// Digitraffic's road weather stations and their latest sensor values, fetched on each refresh,
// and the sensor list that names the sensors, fetched at start and then daily; the last good
// data is kept when a fetch fails.

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <vector>

#include "infoserver/upstream/digitraffic_weather.h"
#include "infoserver/upstream/station_readings.h"
#include "infoserver/upstream/upstream_source.h"

namespace infoserver::upstream {

class RoadWeatherSource final : public UpstreamSource {
public:
    // The service is at <host>/<api>/ (see roadWeatherUrl).
    RoadWeatherSource(QUrl host, QString api, QNetworkAccessManager& network,
                      UpstreamShared& shared);

    void refresh();
    [[nodiscard]] const std::vector<StationReadings>& stations() const { return mStations; }

private:
    void applySensors(const UpstreamAnswer& answer);
    void applyStations(const UpstreamAnswer& stationList, const UpstreamAnswer& sensorData);
    static void logWithheld(const QMap<QString, int>& withheld);

    QUrl mHost;
    QString mApi;
    std::vector<StationReadings> mStations;
    RoadSensorList mSensors;
    QDateTime mSensorsFetchedUtc;
    QSet<QString> mMissingSensorsLogged;
};

}  // namespace infoserver::upstream
