#pragma once

// Digitraffic's road weather forecasts of the forecast sections
// (/api/weather/v2/forecast-sections/forecasts), and the rows a station shows of its section's.

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "infoserver/upstream/station_readings.h"

namespace infoserver::upstream {

struct RoadForecastStep {
    QString name;       // how far ahead: "0h" (the observation), "2h", "4h", "6h", "12h"
    QDateTime timeUtc;  // the time forecast; invalid when not given
    std::optional<double> roadTemperature;  // °C
    QString overallRoadCondition;  // Digitraffic's code, e.g. "POOR_CONDITION"; empty when absent
};

struct SectionForecast {
    QDateTime producedUtc;                // when the forecast was made; invalid when not given
    std::vector<RoadForecastStep> steps;  // in the order of the answer
};

struct RoadForecastsConversion {
    QHash<QString, SectionForecast> sections;  // by section id
    QStringList skipped;                       // sections or steps left out, with the reason
    QString error;                             // set when the answer is unusable as a whole
};

[[nodiscard]] RoadForecastsConversion roadForecastsFromDigitraffic(QByteArrayView json);

// "Road condition in 2 h", "Road condition in 6 h" (Normal, Poor, Extremely poor),
// "Road temperature in 2 h", "Road temperature in 6 h" (°C): always these four, with no value
// where the forecast has none, each timed at the forecast's making so that a forecast older
// than the readings' limit is not shown as current.
[[nodiscard]] std::vector<Reading> roadForecastReadings(const SectionForecast& forecast);

}  // namespace infoserver::upstream
