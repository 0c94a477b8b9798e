#pragma once

// The weather at a point: the measurement table of the nearest weather station above the
// pictures of the nearest camera station, and the pair of data sets that finds them.

#include <memory>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/traficom.h"
#include "utils/src/geo_position.h"

class QWidget;

// The panel of two stations, built anew (with the window's current device class and sizes)
// each time it is shown. Either station may be missing while its set is empty: the panel then
// shows a short notice instead of either station.
// This layer only picks the two stations; the widget itself is made by build() in
// app/ui/weather_panel.cpp.
class SaatietoWidget final {
public:
    SaatietoWidget(WeatherStationPtr station, CameraStationPtr cameraStation);

    [[nodiscard]] const WeatherStationPtr& station() const { return mStation; }
    [[nodiscard]] const CameraStationPtr& cameraStation() const { return mCameraStation; }

    // The panel's widgets, owned by the caller.
    [[nodiscard]] QWidget* build(QWidget* context) const;

private:
    WeatherStationPtr mStation;
    CameraStationPtr mCameraStation;
};

// The current weather-station set and camera set of a map screen, as they were when made.
class Saatiedot final {
public:
    Saatiedot(std::shared_ptr<const IlmatieteenlaitosData> weatherStations,
              std::shared_ptr<const TraficomCameraData> cameraStations);

    [[nodiscard]] const std::shared_ptr<const IlmatieteenlaitosData>& weatherStations() const {
        return mWeatherStations;
    }
    [[nodiscard]] const std::shared_ptr<const TraficomCameraData>& cameraStations() const {
        return mCameraStations;
    }

    // The panel for the stations nearest to `point`.
    [[nodiscard]] std::shared_ptr<const SaatietoWidget> createWidgetWithNearest(
        const GeoPosition& point) const;

private:
    std::shared_ptr<const IlmatieteenlaitosData> mWeatherStations;
    std::shared_ptr<const TraficomCameraData> mCameraStations;
};
