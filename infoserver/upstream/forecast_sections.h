#pragma once

// Digitraffic's road sections for which road weather is forecast
// (/api/weather/v2/forecast-sections): each section's id and the lines of its road.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

#include "utils/src/geo_position.h"

namespace infoserver::upstream {

struct ForecastSection {
    QString id;  // e.g. "00371_004_02784_0_0"
    // The road's lines, each at least one point; a detailed section has several, a simple one one.
    std::vector<std::vector<GeoPosition>> lines;
};

struct ForecastSectionsConversion {
    std::vector<ForecastSection> sections;  // in the order of the answer
    QStringList skipped;                    // sections left out, with the reason
    QString error;                          // set when the answer is unusable as a whole
};

// A GeoJSON FeatureCollection whose features have a MultiLineString (detailed sections) or a
// LineString (simple sections) of [lon, lat, ...] points.
[[nodiscard]] ForecastSectionsConversion forecastSectionsFromDigitraffic(QByteArrayView json);

}  // namespace infoserver::upstream
