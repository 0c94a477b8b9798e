#pragma once

// The weather-station set: the latest observations of the meteorological institute's stations,
// one station per member of the server's station document. Immutable once built and shared by
// the views made from it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QSizeF>

#include "app/data/view.h"
#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"

class ExpandableDialog;
class MarkerLayerDescription;

// Its views are made in the interface layer: markers in app/ui/marker_layers.cpp, the measurement
// table in app/ui/measurement_table.cpp.
class IlmatieteenlaitosMeasurementStation final {
public:
    // `station` is the station's object of the document; its "location" member is taken out.
    // Throws std::invalid_argument when "location" is missing or malformed. `measurementsText`,
    // when given, is the pretty text of `station` less its "location", made already (cut from
    // the answer's text); otherwise it is rendered.
    IlmatieteenlaitosMeasurementStation(std::string name, Json station,
                                        std::string measurementsText = {});

    [[nodiscard]] const std::string& name() const { return mName; }
    [[nodiscard]] const GeoPosition& location() const { return mLocation; }
    // Measurement name to {"value", "units"}, in document order.
    [[nodiscard]] const Json& measurements() const { return mMeasurements; }

    // Text form of the measurement's "value" / "units": "null" when the key is absent, the
    // empty text when the station has no such measurement. A measurement that is not an object
    // shows its own text as the value and an empty unit.
    [[nodiscard]] std::string get_measurement_value_of(std::string_view measurement) const;
    [[nodiscard]] std::string get_measurement_unit_of(std::string_view measurement) const;

    // The measurement table of this station, `size.width()` wide. Updates Settings through the
    // context and writes its trace lines now; the widgets are made when the view is shown.
    [[nodiscard]] View generate_widget(QWidget* context, QSizeF size) const;
    // The station's marker item: the location pin, opening the measurement table of `size`.
    [[nodiscard]] ExpandableDialog get_widget_of_measurements(QWidget* context, QSizeF size) const;

private:
    // The text of a measurement's `field` as get_measurement_value_of / _unit_of give it.
    [[nodiscard]] static std::string measurementText(const Json& measurement,
                                                     std::string_view field);
    [[nodiscard]] std::string measurementField(std::string_view measurement,
                                               std::string_view field) const;

    std::string mName;
    GeoPosition mLocation;
    Json mMeasurements;
    // The station's trace texts: its name and place, and its measurements as pretty JSON.
    std::string mPlaceText;
    std::string mMeasurementsText;
};

using WeatherStationPtr = std::shared_ptr<const IlmatieteenlaitosMeasurementStation>;

// Its marker layer, get_marker_layer(), is made in app/ui/marker_layers.cpp.
class IlmatieteenlaitosData final {
public:
    // Builds the set from a station document (a JSON object). Throws StationDataError naming the
    // first malformed station; no set is made then. `stationTexts`, when given, holds each
    // station's measurements text by its place in the document (see the station; empty ones
    // are rendered); texts of another number than the stations are not used.
    explicit IlmatieteenlaitosData(Json stationDocument,
                                   std::vector<std::string> stationTexts = {});

    // Stations in document order.
    [[nodiscard]] const std::vector<WeatherStationPtr>& entries() const { return theDataEntries; }
    [[nodiscard]] WeatherStationPtr find(std::string_view name) const;

    // The station nearest to `position` by calculateDistanceOfPoints; the earliest of equals.
    // Null for an empty set.
    [[nodiscard]] WeatherStationPtr findNearest(const GeoPosition& position) const;

    // The weather-station marker layer: one marker per station, in order, with its table made now.
    [[nodiscard]] std::shared_ptr<const MarkerLayerDescription> get_marker_layer(
        QWidget* context) const;

private:
    std::vector<WeatherStationPtr> theDataEntries;
    std::unordered_map<std::string, std::size_t> theIndexByName;
};
