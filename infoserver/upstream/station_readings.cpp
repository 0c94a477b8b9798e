/*
 * Builds the feed's station document. For each station it finds the newest observed reading and
 * leaves the station out when there is none or when it is older than kMaxReadingAgeSecs. Otherwise
 * it writes the location, the "Observed" time and every reading, each judged current on its own.
 * Times are shown in Finland's time through one zone, made on first use and reused.
 */
#include "infoserver/upstream/station_readings.h"

#include <QSet>
#include <QTimeZone>
#include <cmath>
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

namespace {

const QTimeZone& finlandZone() {
    // Without a zone database the standard time is still right for most of the year.
    static const QTimeZone zone = [] {
        QTimeZone helsinki(QByteArrayLiteral("Europe/Helsinki"));
        // A zone built from a fixed offset of 7200 seconds never moves to summer time.
        return helsinki.isValid() ? helsinki : QTimeZone(2 * 3600);
    }();
    return zone;
}

// A monostate, a NaN or infinite number, and blank words all count as no value, so such readings
// neither date the station nor show as current.
bool hasValue(const Reading& reading) {
    if (const double* number = std::get_if<double>(&reading.value))
        return std::isfinite(*number);
    if (const QString* words = std::get_if<QString>(&reading.value))
        return !words->trimmed().isEmpty();
    return false;
}

Json jsonOf(const ReadingValue& value) {
    if (const double* number = std::get_if<double>(&value))
        return *number;
    // Only called for readings that passed hasValue, so the variant holds a number or words here.
    return std::get<QString>(value).trimmed().toStdString();
}

}  // namespace

QString finnishLocalTime(const QDateTime& utc) {
    return utc.toTimeZone(finlandZone()).toString(QStringLiteral("d.M. HH:mm"));
}

StationDocument stationDocumentAt(const std::vector<StationReadings>& stations,
                                  const QDateTime& nowUtc) {
    StationDocument document;
    for (const StationReadings& station : stations) {
        const std::string key = station.name.toStdString();
        // Names are the keys, so a later station with a name already used is listed as left out.
        if (document.stations.contains(key)) {
            document.leftOut << station.name + ": the name is taken";
            continue;
        }
        QDateTime newest;
        for (const Reading& reading : station.readings) {
            if (!reading.forecast && hasValue(reading) && reading.measuredUtc.isValid() &&
                (!newest.isValid() || reading.measuredUtc > newest))
                newest = reading.measuredUtc;
        }
        if (!newest.isValid()) {
            document.leftOut << station.name + ": no readings";
            continue;
        }
        // Example: newest at 10:00 UTC and now 12:00 gives 7200 s, not more than the limit, so the
        // station stays; at 12:00:01 it is left out.
        if (newest.secsTo(nowUtc) > kMaxReadingAgeSecs) {
            document.leftOut << station.name + ": no reading in the last 2 hours (newest " +
                                    finnishLocalTime(newest) + ")";
            continue;
        }
        Json entry = {
            {"location", {station.lon, station.lat}},
            {kObservedLabel, {{"value", finnishLocalTime(newest).toStdString()}, {"units", ""}}}};
        for (const Reading& reading : station.readings) {
            // Forecasts are checked here too. A stale or empty reading keeps its label and units
            // with the string "NaN" as its value.
            const bool current = hasValue(reading) && reading.measuredUtc.isValid() &&
                                 reading.measuredUtc.secsTo(nowUtc) <= kMaxReadingAgeSecs;
            entry[reading.label.toStdString()] = {
                {"value", current ? jsonOf(reading.value) : Json("NaN")},
                {"units", reading.units.toStdString()}};
        }
        document.stations[key] = std::move(entry);
    }
    return document;
}

}  // namespace infoserver::upstream
