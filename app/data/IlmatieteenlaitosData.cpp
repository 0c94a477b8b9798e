/*
 * Turns the station document into an immutable list of stations with a name index. Each member
 * becomes one station whose "location" array is parsed and removed, with the rest kept as its
 * measurements. Its place and measurements texts are traced as it is built. Field lookups always
 * return text, and the set finds a station by name through the index or by distance.
 */
#include "app/data/IlmatieteenlaitosData.h"

#include <stdexcept>

#include "app/data/geojson_position.h"
#include "app/data/station_data_error.h"
#include "app/data/station_lookup.h"
#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/utils_base.h"

IlmatieteenlaitosMeasurementStation::IlmatieteenlaitosMeasurementStation(
    std::string name, Json station, std::string measurementsText)
    : mName(std::move(name)), mMeasurements(std::move(station)) {
    auto location = mMeasurements.find("location");
    if (location == mMeasurements.end())
        throw std::invalid_argument("\"location\" is missing");
    mLocation = positionFromLonLatArray(*location, "location");
    // Erasing the location leaves only measurements, so the rendered text and every lookup below
    // never see it.
    mMeasurements.erase(location);
    // Both texts are kept: every view of the station traces them again.
    traceMe(mPlaceText = "Station: " + mName + " @ (" + numberText(mLocation.latitude) + ", " +
                         numberText(mLocation.longitude) + ")");
    // An empty given text means none was cut, so the text is rendered from the measurements after
    // the erase.
    mMeasurementsText = measurementsText.empty() ? do_pretty_json_from_object(mMeasurements)
                                                 : std::move(measurementsText);
    traceMe(mMeasurementsText);
}

// Views read each measurement they walk through here, rather than look it up by name again.
std::string IlmatieteenlaitosMeasurementStation::measurementText(const Json& measurement,
                                                                 std::string_view field) {
    // A measurement that is a bare value, such as "temp": 3.1, answers with its own text for
    // "value" and with the empty text for any other field.
    if (!measurement.is_object())
        return field == "value" ? jsonValueText(measurement) : std::string();
    auto member = measurement.find(field);
    // With {"value": 3.1} and the field "units" this gives "null", while measurementField below
    // gives the empty text for a measurement the station lacks.
    return member == measurement.end() ? "null" : jsonValueText(*member);
}

std::string IlmatieteenlaitosMeasurementStation::measurementField(std::string_view measurement,
                                                                  std::string_view field) const {
    auto found = mMeasurements.find(measurement);
    return found == mMeasurements.end() ? std::string() : measurementText(*found, field);
}

std::string IlmatieteenlaitosMeasurementStation::get_measurement_value_of(
    std::string_view measurement) const {
    return measurementField(measurement, "value");
}

std::string IlmatieteenlaitosMeasurementStation::get_measurement_unit_of(
    std::string_view measurement) const {
    return measurementField(measurement, "units");
}

IlmatieteenlaitosData::IlmatieteenlaitosData(Json stationDocument,
                                             std::vector<std::string> stationTexts) {
    if (!stationDocument.is_object()) {
        throw StationDataError("station document",
                               std::string(stationDocument.type_name()) + ", not an object");
    }
    // Texts are matched to stations only by position, so a list of another length is dropped whole
    // and every station renders its own text.
    if (stationTexts.size() != stationDocument.size())
        stationTexts.clear();
    std::size_t position = 0;
    for (auto& [name, value] : stationDocument.items()) {
        std::string text = stationTexts.empty() ? std::string() : std::move(stationTexts[position]);
        ++position;
        traceMe({"[ITL] ", name, " => ", jsonValueText(value)});
        const std::string subject = "station \"" + name + "\"";
        if (!value.is_object()) {
            throw StationDataError(subject, std::string(value.type_name()) + ", not an object");
        }
        try {
            auto station = std::make_shared<const IlmatieteenlaitosMeasurementStation>(
                name, std::move(value), std::move(text));
            // The index records the entry's place before it is appended, so size() is exactly the
            // new element's position; emplace keeps an earlier entry of the same name.
            theIndexByName.emplace(name, theDataEntries.size());
            theDataEntries.push_back(std::move(station));
        } catch (const std::invalid_argument& fault) {
            throw StationDataError(subject, fault.what());
        }
    }
}

WeatherStationPtr IlmatieteenlaitosData::find(std::string_view name) const {
    return findStationByName(theDataEntries, theIndexByName, name);
}

WeatherStationPtr IlmatieteenlaitosData::findNearest(const GeoPosition& position) const {
    return findNearestStation(theDataEntries, position, "Ilmatieteenlaitos measurement station",
                              [](const auto& station) { return station.name(); });
}
