#pragma once

// Digitraffic's road weather stations turned into weather stations of the feed: the station
// list (/stations, a GeoJSON feature collection) gives the names and positions, the latest
// sensor values (/stations/data) the readings that matter on a road, and the sensor list
// (/sensors) which ids and names stand for those sensors today. Each station is named by its
// Digitraffic name and " (road)", so that no name clashes with one of FMI's stations.
//
// Sensors are found by their numeric id, which stays when Digitraffic renames a sensor, and by
// name where the id is not there. A value that Digitraffic itself doubts (reliability FAULTY or
// SUSPICIOUS) or whose code means a faulty sensor is withheld: the feed shows it as missing.

#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

#include "infoserver/upstream/station_readings.h"

namespace infoserver::upstream {

// What Digitraffic's sensor list says of each sensor id.
struct RoadSensorList {
    QHash<qint64, QString> nameOf;                         // today's name
    QHash<QString, qint64> idOf;                           // by today's name
    std::map<std::pair<qint64, double>, QString> wordsOf;  // English words of a coded value
    [[nodiscard]] bool isEmpty() const { return nameOf.isEmpty(); }
};

struct RoadSensorListConversion {
    RoadSensorList sensors;
    QString error;  // set when the answer is unusable
};

[[nodiscard]] RoadSensorListConversion roadSensorsFromDigitraffic(QByteArrayView json);

// The sensors the feed reads that `list` names neither by their id nor by any of their names,
// as "<label> (<name>, id <id>)".
[[nodiscard]] QStringList roadSensorsMissingFrom(const RoadSensorList& list);

struct RoadWeatherConversion {
    std::vector<StationReadings> stations;
    QStringList dropped;          // stations left out, with the reason
    QMap<QString, int> withheld;  // readings shown as missing, by reason
    QString error;                // set when an answer is unusable as a whole
};

// Both answers as they came; a station needs its entry in both. Without a sensor list the ids
// and names of the sensors as the feed knows them are used.
[[nodiscard]] RoadWeatherConversion roadStationsFromDigitraffic(
    QByteArrayView stationList, QByteArrayView sensorData,
    const RoadSensorList& sensors = RoadSensorList());

}  // namespace infoserver::upstream
