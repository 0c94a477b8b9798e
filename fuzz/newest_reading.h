#pragma once

// The moment at which a fuzz target makes converted stations into a feed: the time of their
// newest reading, so that the readings count as current (the epoch when there is none).

#include <QDateTime>
#include <vector>

#include "infoserver/upstream/station_readings.h"

inline QDateTime newestReadingTime(
    const std::vector<infoserver::upstream::StationReadings>& stations) {
    QDateTime newest = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    for (const infoserver::upstream::StationReadings& station : stations) {
        for (const infoserver::upstream::Reading& reading : station.readings) {
            if (reading.measuredUtc.isValid() && reading.measuredUtc > newest)
                newest = reading.measuredUtc;
        }
    }
    return newest;
}
