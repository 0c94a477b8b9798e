#pragma once

// FMI's WFS answer of the stored query fmi::observations::weather::multipointcoverage turned
// into weather stations: the latest value of each parameter at each station, with its time.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

#include "infoserver/upstream/station_readings.h"

namespace infoserver::upstream {

struct FmiConversion {
    std::vector<StationReadings> stations;
    QStringList dropped;  // stations left out, with the reason
    QString error;        // set when the answer is unusable as a whole
};

[[nodiscard]] FmiConversion stationsFromFmiWfs(QByteArrayView xml);

}  // namespace infoserver::upstream
