#pragma once

// Digitraffic's road weather stations turned into weather stations of the feed: the station
// list (/api/weather/v1/stations, a GeoJSON feature collection) gives the names and positions,
// the latest sensor values (/api/weather/v1/stations/data) the readings that matter on a road.
// Each station is named by its Digitraffic name and " (road)", so that no name clashes with
// one of FMI's stations.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

#include "infoserver/station_readings.h"

struct RoadWeatherConversion {
    std::vector<StationReadings> stations;
    QStringList dropped;  // stations left out, with the reason
    QString error;        // set when an answer is unusable as a whole
};

// Both answers as they came; a station needs its entry in both.
[[nodiscard]] RoadWeatherConversion roadStationsFromDigitraffic(QByteArrayView stationList,
                                                                QByteArrayView sensorData);
