#pragma once

// A weather station's latest readings, each with the time it was measured, and the feed's
// station document made from them at a given moment. The document shows the age of the data
// where the user looks: the time of the readings in Finnish local time as the first
// measurement, a reading older than two hours as "NaN", and no station whose readings are all
// older than that.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

// A number or words (a road condition); nothing when the sensor reported no usable value.
using ReadingValue = std::variant<std::monostate, double, QString>;

struct Reading {
    QString label;  // the measurement name the table shows, e.g. "Air temperature"
    ReadingValue value;
    QString units;
    QDateTime measuredUtc;  // invalid when unknown: such a reading is never shown as current
    // A forecast: shown beside the readings under the same age rule, but no observation, so it
    // neither dates the station nor keeps it in the feed.
    bool forecast = false;
};

struct StationReadings {
    QString name;
    double lat = 0;
    double lon = 0;
    std::vector<Reading> readings;  // in feed order
};

struct StationDocument {
    Json stations = Json::object();
    QStringList leftOut;  // stations not in the document, with the reason
};

inline constexpr qint64 kMaxReadingAgeSecs = 2 * 3600;

// The first measurement of every station, whose value is the time of its newest reading.
inline constexpr const char* kObservedLabel = "Observed";

// {name: {"location": [lon, lat], "Observed": {...}, label: {"value", "units"}, ...}}, the
// stations in the order given; of two stations with the same name the first stays.
[[nodiscard]] StationDocument stationDocumentAt(const std::vector<StationReadings>& stations,
                                                const QDateTime& nowUtc);

// "16.12. 07:40": day and month without leading zeros, the time on the 24-hour clock, in
// Finland's time (summer time included).
[[nodiscard]] QString finnishLocalTime(const QDateTime& utc);

}  // namespace infoserver::upstream
