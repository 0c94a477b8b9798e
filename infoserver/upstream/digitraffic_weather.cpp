/*
 * Turns Digitraffic road weather answers into station readings. roadSensorsFromDigitraffic() reads
 * the sensor list into a RoadSensorList: name by id, id by name, and the English words of coded
 * values. The rest of the code uses that list to find a sensor whose id or name has changed.
 * roadStationsFromDigitraffic() pairs each station of the list with its entry in the sensor data
 * by id. readingsOf() then walks kRoadSensors in order and makes one Reading per sensor the
 * station reports; a doubtful value is withheld and counted by its reason.
 * roadSensorsMissingFrom() names the candidates that the list knows by neither id nor name.
 */
#include "infoserver/upstream/digitraffic_weather.h"

#include <QSet>
#include <array>
#include <cmath>
#include <optional>
#include <variant>

#include "infoserver/upstream/digitraffic_features.h"
#include "infoserver/upstream/json_members.h"

namespace infoserver::upstream {

namespace {

using json_members::finiteNumber;
using json_members::member;
using json_members::text;
using json_members::utcTime;
using json_members::withReason;

struct SensorId {
    qint64 id = 0;
    const char* name = nullptr;  // today's name
};

// The readings that matter on a road, in feed order. Labels that FMI's stations also have are
// spelled as theirs, so that the two kinds read alike.
struct RoadSensor {
    const char* label;
    // A sensor with one candidate leaves the second slot default-built, with a null name, and
    // readingsOf and roadSensorsMissingFrom skip such a slot.
    std::array<SensorId, 2> candidates;  // the first one a station reports is taken
    bool words;  // a code whose English description is shown instead of the code
};

// This order is the order of each station's readings, and the first candidate is preferred:
// Friction tries id 181 before 176, and visibility tries 58 before 26.
constexpr std::array kRoadSensors{
    RoadSensor{"Air temperature", {{{1, "ILMA"}}}, false},
    RoadSensor{"Road surface temperature", {{{3, "TIE_1"}}}, false},
    RoadSensor{"Road surface temperature trend", {{{4, "TIE_1_DERIVAATTA"}}}, false},
    RoadSensor{"Road condition", {{{27, "KELI_1"}}}, true},
    RoadSensor{"Warning", {{{29, "VAROITUS_1"}}}, true},
    RoadSensor{"Friction", {{{181, "KITKA1_LUKU"}, {176, "KITKA1"}}}, false},
    RoadSensor{"Water on the road", {{{177, "VEDEN_MÄÄRÄ1"}}}, false},
    RoadSensor{"Snow on the road", {{{178, "LUMEN_MÄÄRÄ1"}}}, false},
    RoadSensor{"Ice on the road", {{{179, "JÄÄN_MÄÄRÄ1"}}}, false},
    RoadSensor{"Dew-point temperature", {{{9, "KASTEPISTE"}}}, false},
    RoadSensor{"Freezing point", {{{10, "JÄÄTYMISPISTE_1"}}}, false},
    RoadSensor{"Precipitation", {{{22, "SADE"}}}, true},
    RoadSensor{"Form of precipitation", {{{25, "SATEEN_OLOMUOTO_PWDXX"}}}, true},
    RoadSensor{"Precipitation intensity", {{{23, "SADE_INTENSITEETTI"}}}, false},
    RoadSensor{"Wind speed", {{{16, "KESKITUULI"}}}, false},
    RoadSensor{"Gust speed", {{{17, "MAKSIMITUULI"}}}, false},
    RoadSensor{"Wind direction", {{{18, "TUULENSUUNTA"}}}, false},
    RoadSensor{"Horizontal visibility", {{{58, "NÄKYVYYS_M"}, {26, "NÄKYVYYS_KM"}}}, false},
};

// Only JSON integers count; a number with a fraction, or digits inside a string, give nothing.
std::optional<qint64> integerId(const Json* value) {
    if (value && (value->is_number_integer() || value->is_number_unsigned()))
        return value->get<qint64>();
    return std::nullopt;
}

// How the log names a station of the list, usable or not.
QString labelOf(const Json& feature) {
    const Json* id = member(feature, "id");
    const Json* properties = member(feature, "properties");
    // "?" stands for a missing id, and an id that is neither an integer nor a string is shown by
    // its JSON type name.
    QString idText = QStringLiteral("?");
    if (const auto number = integerId(id))
        idText = QString::number(*number);
    else if (id && id->is_string())
        idText = text(id).left(40);
    else if (id)
        idText = QString::fromLatin1(id->type_name());
    return QStringLiteral("station %1 (%2)")
        .arg(idText, properties ? text(member(*properties, "name")).left(60) : QString());
}

// A station's sensor values by sensor id and by name; of two values of one sensor the newer.
struct SensorValues {
    QHash<qint64, const Json*> byId;
    QHash<QString, const Json*> byName;

    // The id is tried first. The name is tried only when the id has no value and the name is not
    // empty.
    [[nodiscard]] const Json* find(qint64 id, const QString& name) const {
        if (const Json* value = byId.value(id))
            return value;
        return name.isEmpty() ? nullptr : byName.value(name);
    }
};

template <class Key>
void keepNewer(QHash<Key, const Json*>& values, const Key& key, const Json& value) {
    const auto held = values.constFind(key);
    // A value replaces the held one only when its measuredTime compares later, so of two equal
    // times the first in the list stays.
    if (held == values.constEnd() ||
        utcTime(member(**held, "measuredTime")) < utcTime(member(value, "measuredTime")))
        values.insert(key, &value);
}

SensorValues sensorValuesOf(const Json& station) {
    SensorValues values;
    const Json* list = member(station, "sensorValues");
    if (!list || !list->is_array())
        return values;
    for (const Json& value : *list) {
        // A value is filed under both its id and its name, and each map keeps its own newer value,
        // so the two maps can point at different entries.
        if (const auto id = integerId(member(value, "id")))
            keepNewer(values.byId, *id, value);
        if (const QString name = text(member(value, "name")); !name.isEmpty())
            keepNewer(values.byName, name, value);
    }
    return values;
}

// The id under which the list has a sensor today: its own, or that of its name if the id is
// gone; its own when the list is not at hand.
qint64 idToday(const SensorId& sensor, const RoadSensorList& list) {
    // With no list, or with the id still listed, the id of kRoadSensors stands. Otherwise the id
    // the list gives the name is used: if 176 is gone but KITKA1 is listed under 200, 200 is used,
    // and if neither is listed, 176 stays.
    if (list.isEmpty() || list.nameOf.contains(sensor.id))
        return sensor.id;
    return list.idOf.value(QString::fromUtf8(sensor.name), sensor.id);
}

const Json* valueOf(const SensorId& sensor, const SensorValues& values,
                    const RoadSensorList& list) {
    const qint64 id = idToday(sensor, list);
    // Looks first by id and the name of kRoadSensors. Failing that, it looks by the name the list
    // gives that id today, which finds a value whose name changed while its id stayed.
    if (const Json* value = values.find(id, QString::fromUtf8(sensor.name)))
        return value;
    return values.find(id, list.nameOf.value(id));
}

// The English words of a coded value: the value's own, else the list's.
QString wordsOf(const Json& value, qint64 sensorId, const RoadSensorList& list) {
    // The value's own English description is preferred. Only without one is the list consulted,
    // keyed by the sensor id and the value read as a number.
    QString words = text(member(value, "sensorValueDescriptionEn"));
    if (words.isEmpty()) {
        if (const auto number = finiteNumber(member(value, "value")))
            words = list.wordsOf.count({sensorId, *number}) ? list.wordsOf.at({sensorId, *number})
                                                            : QString();
    }
    return words;
}

// Why a value is not to be shown as real, or nothing.
QString doubtOf(const Json& value, const QString& words) {
    QString reliability = text(member(value, "reliability"));
    // Either reliability mark, or a description containing the words checked below, withholds the
    // value, and the returned text becomes the reason counted in withheld.
    if (reliability == "FAULTY" || reliability == "SUSPICIOUS")
        return reliability;
    if (words.contains(QLatin1String("fault"), Qt::CaseInsensitive) ||
        text(member(value, "sensorValueDescriptionFi"))
            .contains(QLatin1String("vika"), Qt::CaseInsensitive))
        return QStringLiteral("sensor fault");
    return {};
}

Reading readingOf(const RoadSensor& sensor, const Json& value, qint64 sensorId,
                  const RoadSensorList& list, QMap<QString, int>& withheld) {
    // The value starts as monostate, meaning none. A withheld reading keeps it that way and
    // carries only its label and, for a numeric sensor, its unit.
    Reading reading{QString::fromUtf8(sensor.label), std::monostate(), QString(), {}};
    const QString words = wordsOf(value, sensorId, list);
    if (const QString doubt = doubtOf(value, words); !doubt.isEmpty()) {
        // The counts add up across all stations of one conversion, for example two FAULTY and one
        // "sensor fault".
        ++withheld[doubt];
        if (!sensor.words)
            reading.units = text(member(value, "unit"));
        return reading;
    }
    if (sensor.words) {
        // Its unit is a placeholder, and the words need none.
        if (!words.isEmpty())
            reading.value = words;
    } else {
        reading.units = text(member(value, "unit"));
        if (const auto number = finiteNumber(member(value, "value")))
            reading.value = *number;
    }
    // The time is set only when a value was found, so a coded value with no words, or a value
    // finiteNumber rejects, shows neither value nor time.
    if (!std::holds_alternative<std::monostate>(reading.value))
        reading.measuredUtc = utcTime(member(value, "measuredTime"));
    return reading;
}

// The readings of the sensors that matter on a road, of those the station has, in their order.
std::vector<Reading> readingsOf(const SensorValues& values, const RoadSensorList& sensors,
                                QMap<QString, int>& withheld) {
    std::vector<Reading> readings;
    for (const RoadSensor& sensor : kRoadSensors) {
        for (const SensorId& candidate : sensor.candidates) {
            if (!candidate.name)
                continue;
            if (const Json* value = valueOf(candidate, values, sensors)) {
                readings.push_back(
                    readingOf(sensor, *value, idToday(candidate, sensors), sensors, withheld));
                // The first candidate with a value is taken, and a sensor the station lacks adds
                // no reading at all.
                break;
            }
        }
    }
    return readings;
}

}  // namespace

RoadSensorListConversion roadSensorsFromDigitraffic(QByteArrayView json) {
    RoadSensorListConversion result;
    QString why;
    const std::optional<Json> document = json_members::parseAnswer(json, &why);
    const Json* sensors = document ? json_members::arrayMember(*document, "sensors") : nullptr;
    if (!sensors) {
        result.error = withReason(QStringLiteral("the sensor list has no list of sensors"), why);
        return result;
    }
    for (const Json& sensor : *sensors) {
        const auto id = integerId(member(sensor, "id"));
        const QString name = text(member(sensor, "name"));
        // A sensor without an integer id or a name is skipped, together with its value
        // descriptions.
        if (!id || name.isEmpty())
            continue;
        result.sensors.nameOf.insert(*id, name);
        // When a name is listed under two ids, idOf keeps the later id, while nameOf keeps both
        // ids.
        result.sensors.idOf.insert(name, *id);
        const Json* descriptions = member(sensor, "sensorValueDescriptions");
        if (!descriptions || !descriptions->is_array())
            continue;
        for (const Json& description : *descriptions) {
            const auto code = finiteNumber(member(description, "sensorValue"));
            const QString words = text(member(description, "descriptionEn"));
            if (code && !words.isEmpty())
                result.sensors.wordsOf[{*id, *code}] = words;
        }
    }
    // An answer that parses but yields no usable sensor is reported as an error too.
    if (result.sensors.isEmpty())
        result.error = QStringLiteral("the sensor list names no sensor");
    return result;
}

QStringList roadSensorsMissingFrom(const RoadSensorList& list) {
    QStringList missing;
    for (const RoadSensor& sensor : kRoadSensors) {
        for (const SensorId& candidate : sensor.candidates) {
            // A candidate counts as missing only when the list knows it by neither its id nor its
            // name. One that changed only its id, or only its name, is found through the other.
            if (!candidate.name || list.nameOf.contains(candidate.id) ||
                list.idOf.contains(QString::fromUtf8(candidate.name)))
                continue;
            missing << QStringLiteral("%1 (%2, id %3)")
                           .arg(QString::fromUtf8(sensor.label), QString::fromUtf8(candidate.name))
                           .arg(candidate.id);
        }
    }
    return missing;
}

RoadWeatherConversion roadStationsFromDigitraffic(QByteArrayView stationList,
                                                  QByteArrayView sensorData,
                                                  const RoadSensorList& sensors) {
    RoadWeatherConversion result;
    QString why;
    const std::optional<Json> list = json_members::parseAnswer(stationList, &why);
    const Json* features = digitraffic::featuresOf(list);
    if (!features) {
        result.error =
            withReason(QStringLiteral("the station list is not a GeoJSON feature collection"), why);
        return result;
    }
    why.clear();
    const std::optional<Json> data = json_members::parseAnswer(sensorData, &why);
    const Json* dataStations = data ? json_members::arrayMember(*data, "stations") : nullptr;
    if (!dataStations) {
        result.error = withReason(QStringLiteral("the sensor data has no list of stations"), why);
        return result;
    }

    QHash<qint64, const Json*> dataOf;
    for (const Json& station : *dataStations) {
        // When the data lists one id twice, the first entry is used.
        if (const auto id = integerId(member(station, "id")); id && !dataOf.contains(*id))
            dataOf.insert(*id, &station);
    }

    QSet<QString> names;
    for (const Json& feature : *features) {
        const auto listed = digitraffic::stationFeature(feature, integerId);
        const QString label = labelOf(feature);
        if (const QString* reason = std::get_if<QString>(&listed)) {
            result.dropped << label + ": " + *reason;
            continue;
        }
        const auto& station = std::get<digitraffic::StationFeature<qint64>>(listed);
        if (text(member(*station.properties, "collectionStatus")) == "REMOVED_PERMANENTLY") {
            result.dropped << label + ": removed permanently";
            continue;
        }
        // The suffixed name is the one tested for duplicates, so the second of two stations with
        // the same name in the list is dropped.
        const QString name = station.name + " (road)";
        if (names.contains(name)) {
            result.dropped << label + ": the name " + name + " is taken";
            continue;
        }
        const Json* entry = dataOf.value(station.id);
        // A station missing from the sensor data gets no values, so it has no readings and is
        // dropped below.
        const SensorValues values = entry ? sensorValuesOf(*entry) : SensorValues();
        StationReadings readings{name, station.position.latitude, station.position.longitude,
                                 readingsOf(values, sensors, result.withheld)};
        if (readings.readings.empty()) {
            result.dropped << label + ": no road readings";
            continue;
        }
        // A name is taken only by a station that is kept, so a namesake dropped for having no
        // readings leaves the name free for a later station.
        names.insert(name);
        result.stations.push_back(std::move(readings));
    }
    return result;
}

}  // namespace infoserver::upstream
