/*
 * Keeps road-condition forecasts of Digitraffic's forecast sections and the sections' geometry,
 * both fetched through UpstreamSource. refresh always asks for the forecasts and adds the section
 * list when listDue says it is due. The callback applies the sections first, so the forecasts are
 * matched against the newest index. forecastNear joins the two by section id: the index finds the
 * section nearest a place and the hash gives its forecast.
 */
#include "infoserver/upstream/road_forecast_source.h"

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/forecast_sections.h"
#include "infoserver/upstream/live_endpoints.h"

namespace infoserver::upstream {

RoadForecastSource::RoadForecastSource(QUrl host, QString api, QNetworkAccessManager& network,
                                       UpstreamShared& shared)
    : UpstreamSource("Digitraffic road forecasts", network, shared),
      mHost(std::move(host)),
      mApi(std::move(api)) {}

void RoadForecastSource::refresh() {
    QList<QUrl> urls{roadWeatherUrl(mHost, mApi, "forecast-sections/forecasts")};
    if (listDue(mSectionsFetchedUtc))
        urls << roadWeatherUrl(mHost, mApi, "forecast-sections");
    fetch(urls, [this](std::vector<UpstreamAnswer>& answers) {
        // The forecasts are at index 0 and the sections, when asked for, at index 1, matching the
        // order in which urls was filled.
        if (answers.size() > 1)
            applySections(answers[1]);
        applyForecasts(answers[0]);
    });
}

void RoadForecastSource::applySections(const UpstreamAnswer& answer) {
    if (!usable(answer))
        return;
    ForecastSectionsConversion sections = forecastSectionsFromDigitraffic(answer.body);
    // An answer with no usable sections is treated like an error, so the previous index stays; the
    // fetch time is set only here, on success.
    if (sections.error.isEmpty() && !sections.sections.empty()) {
        mSections = ForecastSectionIndex(sections.sections);
        mSectionsFetchedUtc = QDateTime::currentDateTimeUtc();
        common::serverLog(
            QStringLiteral("%1: %2 forecast sections").arg(name()).arg(sections.sections.size()));
    } else {
        common::serverLog(name() + ": unusable forecast sections (" +
                          (sections.error.isEmpty() ? QStringLiteral("none") : sections.error) +
                          "); keeping the last good ones");
    }
}

void RoadForecastSource::applyForecasts(const UpstreamAnswer& answer) {
    if (!usable(answer))
        return;
    RoadForecastsConversion forecasts = roadForecastsFromDigitraffic(answer.body);
    // Unlike the sections, an empty forecast collection is accepted and replaces the old one.
    if (forecasts.error.isEmpty()) {
        mForecastOf = std::move(forecasts.sections);
        common::serverLog(
            QStringLiteral("%1: forecasts of %2 sections").arg(name()).arg(mForecastOf.size()));
    } else {
        common::serverLog(name() + ": unusable forecasts (" + forecasts.error +
                          "); keeping the last good data");
    }
}

const SectionForecast* RoadForecastSource::forecastNear(const GeoPosition& place) const {
    const auto section = mSections.nearest(place);
    const auto forecast = section ? mForecastOf.constFind(section->id) : mForecastOf.constEnd();
    return forecast == mForecastOf.constEnd() ? nullptr : &*forecast;
}

}  // namespace infoserver::upstream
