/*
 * Turns Digitraffic's road weather station list and latest sensor values into station readings for
 * the feed. roadStationsFromDigitraffic parses both answers without exceptions and indexes the
 * sensor data by station id. It then walks the listed stations: listedStation checks each one,
 * sensorValuesOf picks the newest value of each sensor name, and readingOf turns each sensor of
 * kRoadSensors that the station reports into a Reading, in table order. A station that fails a
 * check, repeats a name or reports none of the table's sensors goes into dropped with its label.
 * An unusable answer sets error instead.
 */
#include "infoserver/digitraffic_weather.h"
#include "infoserver/json_members.h"

#include <QHash>
#include <QSet>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace {

using Json = nlohmann::ordered_json;

// The readings that matter on a road, in feed order, by Digitraffic's sensor names. Labels
// that FMI's stations also have are spelled as theirs, so that the two kinds read alike.
struct RoadSensor {
    const char* label;
    std::array<const char*, 2> names;  // the first one a station reports is taken
    bool words;  // a state whose English description is shown instead of its code
};

// The table's order is the order of every station's readings. An entry with one name leaves its
// second slot null, and the lookup loop skips that slot.
constexpr std::array kRoadSensors{
    RoadSensor{"Air temperature", {"ILMA"}, false},
    RoadSensor{"Road surface temperature", {"TIE_1"}, false},
    RoadSensor{"Road condition", {"KELI_1"}, true},
    RoadSensor{"Friction", {"KITKA1_LUKU"}, false},
    RoadSensor{"Dew-point temperature", {"KASTEPISTE"}, false},
    RoadSensor{"Freezing point", {"JÄÄTYMISPISTE_1"}, false},
    RoadSensor{"Precipitation", {"SADE"}, true},
    RoadSensor{"Precipitation intensity", {"SADE_INTENSITEETTI"}, false},
    RoadSensor{"Wind speed", {"KESKITUULI"}, false},
    RoadSensor{"Gust speed", {"MAKSIMITUULI"}, false},
    RoadSensor{"Wind direction", {"TUULENSUUNTA"}, false},
    RoadSensor{"Horizontal visibility", {"NÄKYVYYS_M", "NÄKYVYYS_KM"}, false},
};

using infoserver_json::member;
using infoserver_json::text;

// Only integer JSON numbers count as ids; a float such as 12.0 or a numeric string gives nothing.
std::optional<qint64> stationId(const Json* value) {
    if (value && (value->is_number_integer() || value->is_number_unsigned()))
        return value->get<qint64>();
    return std::nullopt;
}

// Digitraffic writes its times in UTC with a "Z"; a time without a zone is taken as UTC too.
QDateTime utcTime(const Json* value) {
    // Text that does not parse as an ISO 8601 time gives an invalid QDateTime.
    QDateTime time = QDateTime::fromString(text(value), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // setTimeSpec keeps the clock digits and only relabels them, so 08:00 without a zone stays
    // 08:00 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    // A time with an offset is converted, so 12:00+02:00 becomes 10:00 UTC.
    return time.toUTC();
}

// How the log names a station of the list, usable or not.
QString labelOf(const Json& feature) {
    const Json* id = member(feature, "id");
    const Json* properties = member(feature, "properties");
    // The id is shown as its JSON text, so a string id keeps its quotes, cut to 40 characters; a
    // missing id shows "?". The name is cut to 60 characters.
    return QStringLiteral("station %1 (%2)")
        .arg(id ? QString::fromStdString(id->dump()).left(40) : QStringLiteral("?"))
        .arg(properties ? text(member(*properties, "name")).left(60) : QString());
}

// A listed station that passed every check: an integer id, a non-empty name and a finite position
// within range.
struct ListedStation {
    qint64 id = 0;
    QString name;
    double lat = 0;
    double lon = 0;
};

// The station of the list, or the reason it cannot be shown.
std::variant<ListedStation, QString> listedStation(const Json& feature) {
    const Json* properties = member(feature, "properties");
    if (!properties || !properties->is_object())
        return QStringLiteral("no properties");
    // The top-level id is preferred, and the one in properties is the fallback.
    auto id = stationId(member(feature, "id"));
    if (!id)
        id = stationId(member(*properties, "id"));
    if (!id)
        return QStringLiteral("no id");
    const QString name = text(member(*properties, "name"));
    if (name.isEmpty())
        return QStringLiteral("no name");
    const Json* geometry = member(feature, "geometry");
    const Json* coordinates = geometry ? member(*geometry, "coordinates") : nullptr;
    if (!coordinates || !coordinates->is_array() || coordinates->size() < 2 ||
        !(*coordinates)[0].is_number() || !(*coordinates)[1].is_number())
        return QStringLiteral("no coordinates");
    const double lon = (*coordinates)[0].get<double>();
    const double lat = (*coordinates)[1].get<double>();
    // The same limits as for cameras: NaN, infinities and positions past ±90 or ±180 are refused.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180)
        return QStringLiteral("position out of range (%1, %2)").arg(lat).arg(lon);
    if (text(member(*properties, "collectionStatus")) == "REMOVED_PERMANENTLY")
        return QStringLiteral("removed permanently");
    return ListedStation{*id, name, lat, lon};
}

// A station's sensor values by sensor name; of two values of one sensor the newer.
using SensorValues = QHash<QString, const Json*>;

// The hash holds pointers into `station`, so that document must outlive the returned values.
SensorValues sensorValuesOf(const Json& station) {
    SensorValues values;
    const Json* list = member(station, "sensorValues");
    if (!list || !list->is_array())
        return values;
    for (const Json& value : *list) {
        const QString name = text(member(value, "name"));
        if (name.isEmpty())
            continue;
        const auto held = values.constFind(name);
        // For a repeated sensor name, the held entry is replaced only when the new measuredTime is
        // strictly later, so equal times keep the first entry.
        if (held == values.constEnd() ||
            utcTime(member(**held, "measuredTime")) < utcTime(member(value, "measuredTime")))
            values.insert(name, &value);
    }
    return values;
}

Reading readingOf(const RoadSensor& sensor, const Json& value) {
    // A reading starts with no value and no time. Even when the sensor's data is unusable, the
    // reading is still returned, with its value empty.
    Reading reading{QString::fromUtf8(sensor.label), std::monostate(), QString(), {}};
    if (sensor.words) {
        // Its unit is a placeholder, and the words need none.
        const QString words = text(member(value, "sensorValueDescriptionEn"));
        if (!words.isEmpty())
            reading.value = words;
    } else {
        // Units are kept even when the number is refused; NaN, infinities and values that are not
        // numbers leave the value empty.
        reading.units = text(member(value, "unit"));
        if (const Json* number = member(value, "value");
            number && number->is_number() && std::isfinite(number->get<double>()))
            reading.value = number->get<double>();
    }
    // The time is set only when a value was taken, so a reading with no value never carries a
    // time.
    if (!std::holds_alternative<std::monostate>(reading.value))
        reading.measuredUtc = utcTime(member(value, "measuredTime"));
    return reading;
}

}  // namespace

RoadWeatherConversion roadStationsFromDigitraffic(QByteArrayView stationList,
                                                  QByteArrayView sensorData) {
    RoadWeatherConversion result;
    // Exceptions are off, as for cameras: malformed input gives a discarded value that the check
    // below catches.
    const Json list = Json::parse(stationList.begin(), stationList.end(), nullptr, false);
    // A bare array is taken as the feature list itself.
    const Json* features = list.is_array() ? &list : member(list, "features");
    if (list.is_discarded() || !features || !features->is_array()) {
        result.error = QStringLiteral("the station list is not a GeoJSON feature collection");
        return result;
    }
    const Json data = Json::parse(sensorData.begin(), sensorData.end(), nullptr, false);
    const Json* dataStations = member(data, "stations");
    if (data.is_discarded() || !dataStations || !dataStations->is_array()) {
        result.error = QStringLiteral("the sensor data has no list of stations");
        return result;
    }

    // Of several data entries with the same id the first is kept, and entries without an integer
    // id are ignored.
    QHash<qint64, const Json*> dataOf;
    for (const Json& station : *dataStations) {
        if (const auto id = stationId(member(station, "id")); id && !dataOf.contains(*id))
            dataOf.insert(*id, &station);
    }

    QSet<QString> names;
    for (const Json& feature : *features) {
        const auto listed = listedStation(feature);
        if (const QString* why = std::get_if<QString>(&listed)) {
            result.dropped << labelOf(feature) + ": " + *why;
            continue;
        }
        const ListedStation& station = std::get<ListedStation>(listed);
        const QString label = labelOf(feature);
        // Uniqueness is checked on the suffixed name: a second station named "Vt4 Oulu" is dropped
        // with "the name Vt4 Oulu (road) is taken".
        const QString name = station.name + " (road)";
        if (names.contains(name)) {
            result.dropped << label + ": the name " + name + " is taken";
            continue;
        }
        // A listed station with no sensor data gets an empty value set, and so it is dropped below
        // for having no readings.
        const Json* entry = dataOf.value(station.id);
        const SensorValues values = entry ? sensorValuesOf(*entry) : SensorValues();
        StationReadings readings{name, station.lat, station.lon, {}};
        for (const RoadSensor& sensor : kRoadSensors) {
            // Of a sensor's names, the first one the station reports is taken: NÄKYVYYS_M wins
            // over NÄKYVYYS_KM. Null second slots are skipped.
            for (const char* sensorName : sensor.names) {
                if (!sensorName)
                    continue;
                if (const Json* value = values.value(QString::fromUtf8(sensorName))) {
                    readings.readings.push_back(readingOf(sensor, *value));
                    break;
                }
            }
        }
        // One reading is enough to keep a station, even a reading whose value is empty.
        if (readings.readings.empty()) {
            result.dropped << label + ": no road readings";
            continue;
        }
        // The name is taken only when the station is kept, so a dropped station does not block a
        // later one with the same name.
        names.insert(name);
        result.stations.push_back(std::move(readings));
    }
    return result;
}
