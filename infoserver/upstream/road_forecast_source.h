#pragma once

// Digitraffic's road-condition forecasts of the forecast sections, fetched on each refresh, and
// the sections' geometry, fetched at start and then daily; the last good data is kept when a
// fetch fails.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include "infoserver/upstream/forecast_section_index.h"
#include "infoserver/upstream/road_forecasts.h"
#include "infoserver/upstream/upstream_source.h"
#include "utils/src/geo_position.h"

namespace infoserver::upstream {

class RoadForecastSource final : public UpstreamSource {
public:
    // The service is at <host>/<api>/ (see roadWeatherUrl).
    RoadForecastSource(QUrl host, QString api, QNetworkAccessManager& network,
                       UpstreamShared& shared);

    void refresh();
    // The forecast of the section nearest to `place` when one is near enough; null otherwise.
    [[nodiscard]] const SectionForecast* forecastNear(const GeoPosition& place) const;

private:
    void applySections(const UpstreamAnswer& answer);
    void applyForecasts(const UpstreamAnswer& answer);

    QUrl mHost;
    QString mApi;
    ForecastSectionIndex mSections;
    QDateTime mSectionsFetchedUtc;
    QHash<QString, SectionForecast> mForecastOf;  // by section id
};

}  // namespace infoserver::upstream
