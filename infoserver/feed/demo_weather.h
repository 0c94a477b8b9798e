#pragma once

// The demo weather stations and their made-up observations: plausible values for the place,
// the season and the time of day, different at every call, some missing as on real stations.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

struct DemoWeatherStation {
    QString name;
    int fmisid = 0;
    double lat = 0;
    double lon = 0;
    QStringList measurements;  // FMI parameter codes the station reports
    QStringList broken;        // codes whose sensor never reports a value
};

// Reads the station list (demo-weather-stations.json). Throws std::runtime_error when it is
// not a JSON array; skips entries without a name or a finite position in range.
[[nodiscard]] std::vector<DemoWeatherStation> demoWeatherStationsFromJson(QByteArrayView json);

// The value of one parameter at one station at one time; NaN when the reading is missing.
[[nodiscard]] double demoObservation(const DemoWeatherStation& station, const QString& code,
                                     const QDateTime& when);

// The station document of the feed: {name: {"location": [lon, lat], "Observed": {...},
// label: {value, units}}}, with the readings of the 10-minute step that `when` falls in.
// A missing reading is the string "NaN", since JSON has no NaN.
[[nodiscard]] Json demoStationDocument(const std::vector<DemoWeatherStation>& stations,
                                       const QDateTime& when);

}  // namespace infoserver::feed
