/*
 * Picks the nearest weather station and the nearest camera station to a point from two shared
 * sets, and pairs them in a panel object that only holds the two and traces their names.
 */
#include "app/data/SaatietoWidget.h"

#include "kvorlog/src/kvorlog_base.h"

SaatietoWidget::SaatietoWidget(WeatherStationPtr station, CameraStationPtr cameraStation)
    : mStation(std::move(station)), mCameraStation(std::move(cameraStation)) {
    traceMe("[SaatietoWidget/constructor] Start ...");
    // Either station may be null, and only a present one is traced.
    if (mStation)
        traceMe("[SaatietoWidget/constructor] Ilmatieteenlaitos station: " + mStation->name());
    if (mCameraStation) {
        traceMe("[SaatietoWidget/constructor] TrafiCOM station: " + mCameraStation->name());
    }
}

Saatiedot::Saatiedot(std::shared_ptr<const IlmatieteenlaitosData> weatherStations,
                     std::shared_ptr<const TraficomCameraData> cameraStations)
    : mWeatherStations(std::move(weatherStations)), mCameraStations(std::move(cameraStations)) {}

std::shared_ptr<const SaatietoWidget> Saatiedot::createWidgetWithNearest(
    const GeoPosition& point) const {
    traceMe("[Säätieto/createWidgetWithNearest] At start...");
    // An absent set yields a null station rather than an error, so the panel is still made with
    // whatever the other set found.
    WeatherStationPtr station = mWeatherStations ? mWeatherStations->findNearest(point) : nullptr;
    CameraStationPtr camera = mCameraStations ? mCameraStations->findNearest(point) : nullptr;
    traceMe("[Säätieto/createWidgetWithNearest] Got widgets near " + positionText(point) + " ...");
    auto panel = std::make_shared<const SaatietoWidget>(std::move(station), std::move(camera));
    traceMe("[Säätieto/createWidgetWithNearest] ends ...");
    return panel;
}
