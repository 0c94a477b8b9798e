/*
 * Turns Digitraffic's weathercam station answer into the feed's camera features.
 * camerasFromDigitraffic parses the whole answer without exceptions, finds the feature array and
 * passes each feature to convert. convert either rebuilds a trimmed Point feature or names the
 * reason the station is left out. Each left-out station goes into dropped with a label built from
 * its place in the list and its id. A later station whose name an earlier one took is dropped too,
 * so names are unique in the output. An answer that is malformed or not a feature collection sets
 * error and yields no cameras.
 */
#include "infoserver/digitraffic_cameras.h"
#include "infoserver/json_members.h"

#include <QSet>
#include <cmath>
#include <variant>

namespace {

using Json = nlohmann::ordered_json;

using infoserver_json::member;
using infoserver_json::text;

// The station as the feed carries it, or the reason it cannot be carried.
std::variant<Json, QString> convert(const Json& feature) {
    if (!feature.is_object())
        return QStringLiteral("not an object");
    const Json* properties = member(feature, "properties");
    if (!properties || !properties->is_object())
        return QStringLiteral("no properties");
    // The top-level id is preferred; the one inside properties is used only when the top-level one
    // gives empty text.
    QString id = text(member(feature, "id"));
    if (id.isEmpty())
        id = text(member(*properties, "id"));
    if (id.isEmpty())
        return QStringLiteral("no id");
    const QString name = text(member(*properties, "name"));
    if (name.isEmpty())
        return QStringLiteral("no name");
    const Json* geometry = member(feature, "geometry");  // null in real answers
    const Json* coordinates = geometry ? member(*geometry, "coordinates") : nullptr;
    // GeoJSON order, longitude first; elements past the second, such as an altitude, are ignored.
    if (!coordinates || !coordinates->is_array() || coordinates->size() < 2 ||
        !(*coordinates)[0].is_number() || !(*coordinates)[1].is_number())
        return QStringLiteral("no coordinates");
    const double lon = (*coordinates)[0].get<double>();
    const double lat = (*coordinates)[1].get<double>();
    // NaN, infinities and values past ±90 latitude or ±180 longitude are refused, latitude first
    // in the message: a station at latitude 91, longitude 25 gives "position out of range (91,
    // 25)".
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180)
        return QStringLiteral("position out of range (%1, %2)").arg(lat).arg(lon);
    if (text(member(*properties, "collectionStatus")) == "REMOVED_PERMANENTLY")
        return QStringLiteral("removed permanently");

    // A preset list that is missing or not an array gives an empty array. Presets whose id is
    // empty text are skipped, and of the rest only the id and a boolean inCollection are kept.
    Json presets = Json::array();
    if (const Json* list = member(*properties, "presets"); list && list->is_array()) {
        for (const Json& preset : *list) {
            const QString presetId = text(member(preset, "id"));
            if (presetId.isEmpty())
                continue;
            Json kept = {{"id", presetId.toStdString()}};
            if (const Json* inCollection = member(preset, "inCollection");
                inCollection && inCollection->is_boolean())
                kept["inCollection"] = *inCollection;
            presets.push_back(std::move(kept));
        }
    }
    Json outProperties = {{"id", id.toStdString()}, {"name", name.toStdString()}};
    // These are copied only when they are a string or null; a member of any other type is left out
    // rather than passed on.
    for (const char* key : {"collectionStatus", "state"}) {
        if (const Json* value = member(*properties, key);
            value && (value->is_string() || value->is_null()))
            outProperties[key] = *value;
    }
    outProperties["presets"] = std::move(presets);
    // The id is written both at the top and inside properties, and the coordinates are written
    // back as [lon, lat].
    return Json{{"type", "Feature"},
                {"id", id.toStdString()},
                {"geometry", {{"type", "Point"}, {"coordinates", {lon, lat}}}},
                {"properties", std::move(outProperties)}};
}

}  // namespace

CameraConversion camerasFromDigitraffic(QByteArrayView json) {
    CameraConversion result;
    // With no callback and exceptions off, malformed input yields a discarded value instead of
    // throwing.
    const Json document = Json::parse(json.begin(), json.end(), nullptr, false);
    // A bare array is taken as the feature list itself.
    const Json* features = document.is_array() ? &document : member(document, "features");
    if (document.is_discarded() || !features || !features->is_array()) {
        result.error = QStringLiteral("not a GeoJSON feature collection");
        return result;
    }
    QSet<QString> names;
    std::size_t index = 0;
    for (const Json& feature : *features) {
        // The index counts every feature from 0, kept or not, and the id text is cut to 40
        // characters, so the fourth feature is labelled "station 3 (…)".
        const QString label = QStringLiteral("station %1 (%2)")
                                  .arg(index++)
                                  .arg(text(member(feature, "id")).left(40));
        auto converted = convert(feature);
        if (const QString* why = std::get_if<QString>(&converted)) {
            result.dropped << label + ": " + *why;
            continue;
        }
        Json& camera = std::get<Json>(converted);
        // The application keys stations by name: a second one would hide the first.
        const QString name =
            QString::fromStdString(camera["properties"]["name"].get<std::string>());
        // The first station with a name keeps it; every later one with that name is dropped.
        if (names.contains(name)) {
            result.dropped << label + ": the name " + name + " is taken";
            continue;
        }
        names.insert(name);
        result.cameras.push_back(std::move(camera));
    }
    return result;
}
