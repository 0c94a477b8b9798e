/*
 * Turns Digitraffic weathercam answers into the camera document of the feed and filters that
 * document by picture age. camerasFromDigitraffic() converts each feature through convert(),
 * records a reason for every station or preset it leaves out, and refuses a station whose name is
 * already taken. pictureTimesFromDigitraffic() reads the newest picture time of each preset from
 * the separate data answer. camerasWithCurrentPictures() works on an already converted document
 * and a time table, so the same document can be filtered again with new times or a later clock.
 */
#include "infoserver/upstream/digitraffic_cameras.h"
#include "infoserver/upstream/digitraffic_features.h"
#include "infoserver/upstream/json_members.h"

#include <QSet>
#include <cmath>
#include <optional>
#include <variant>
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

namespace {

using json_members::member;
using json_members::text;
using json_members::withReason;

// An empty or missing id counts as no id, so stationFeature falls back to the id in the
// properties, and then reports "no id".
std::optional<QString> textId(const Json* value) {
    QString id = text(value);
    return id.isEmpty() ? std::nullopt : std::optional(std::move(id));
}

// The station as the feed carries it, or the reason it cannot be carried.
std::variant<Json, QString> convert(const Json& feature, QStringList& presetsLeftOut) {
    if (!feature.is_object())
        return QStringLiteral("not an object");
    auto station = digitraffic::stationFeature(feature, textId);
    if (QString* why = std::get_if<QString>(&station))
        return std::move(*why);
    const auto& [id, properties, name, position] =
        std::get<digitraffic::StationFeature<QString>>(station);
    // A missing or empty status lets the station through. Any other status than GATHERING drops
    // it: REMOVED_PERMANENTLY has its own reason, and other statuses are quoted cut to 40
    // characters.
    if (const QString status = text(member(*properties, "collectionStatus"));
        !status.isEmpty() && status != "GATHERING")
        return status == "REMOVED_PERMANENTLY" ? QStringLiteral("removed permanently")
                                               : "not gathering pictures (" + status.left(40) + ")";

    Json presets = Json::array();
    // Any preset with an id sets this, even one left out below. So a station whose presets are all
    // out of collection is dropped, while a station that lists no presets is kept with an empty
    // list.
    bool hadPresets = false;
    if (const Json* list = member(*properties, "presets"); list && list->is_array()) {
        for (const Json& preset : *list) {
            const QString presetId = text(member(preset, "id"));
            if (presetId.isEmpty())
                continue;
            hadPresets = true;
            Json kept = {{"id", presetId.toStdString()}};
            // Only a boolean inCollection is read: false leaves the preset out with a note, and
            // true is copied. A missing or non-boolean value keeps the preset without the key.
            if (const Json* inCollection = member(preset, "inCollection");
                inCollection && inCollection->is_boolean()) {
                if (!inCollection->get<bool>()) {
                    presetsLeftOut << "preset " + presetId.left(40) + ": not in collection";
                    continue;
                }
                kept["inCollection"] = *inCollection;
            }
            presets.push_back(std::move(kept));
        }
    }
    if (hadPresets && presets.empty())
        return QStringLiteral("no preset in collection");
    Json outProperties = {{"id", id.toStdString()}, {"name", name.toStdString()}};
    // These keys are copied only when they are strings or null; values of any other type are left
    // out of the output.
    for (const char* key : {"collectionStatus", "state"}) {
        if (const Json* value = member(*properties, key);
            value && (value->is_string() || value->is_null()))
            outProperties[key] = *value;
    }
    outProperties["presets"] = std::move(presets);
    // The output point is in GeoJSON order, longitude first, as pointOf read it.
    return Json{
        {"type", "Feature"},
        {"id", id.toStdString()},
        {"geometry", {{"type", "Point"}, {"coordinates", {position.longitude, position.latitude}}}},
        {"properties", std::move(outProperties)}};
}

}  // namespace

CameraConversion camerasFromDigitraffic(QByteArrayView json) {
    CameraConversion result;
    QString why;
    const std::optional<Json> document = json_members::parseAnswer(json, &why);
    const Json* features = digitraffic::featuresOf(document);
    if (!features) {
        result.error = withReason(QStringLiteral("not a GeoJSON feature collection"), why);
        return result;
    }
    QSet<QString> names;
    std::size_t index = 0;
    for (const Json& feature : *features) {
        // The index counts every feature, dropped or not, so the fifth feature is labelled
        // "station 4" whatever became of the first four.
        const QString label = QStringLiteral("station %1 (%2)")
                                  .arg(index++)
                                  .arg(text(member(feature, "id")).left(40));
        QStringList presetsLeftOut;
        auto converted = convert(feature, presetsLeftOut);
        if (const QString* why = std::get_if<QString>(&converted)) {
            result.dropped << label + ": " + *why;
            continue;
        }
        for (const QString& preset : presetsLeftOut)
            result.dropped << label + ": " + preset;
        Json& camera = std::get<Json>(converted);
        // The application keys stations by name: a second one would hide the first.
        const QString name =
            QString::fromStdString(camera["properties"]["name"].get<std::string>());
        if (names.contains(name)) {
            result.dropped << label + ": the name " + name + " is taken";
            continue;
        }
        names.insert(name);
        result.cameras.push_back(std::move(camera));
    }
    return result;
}

PictureTimes pictureTimesFromDigitraffic(QByteArrayView json) {
    PictureTimes result;
    QString why;
    const std::optional<Json> document = json_members::parseAnswer(json, &why);
    const Json* stations = document ? json_members::arrayMember(*document, "stations") : nullptr;
    if (!stations) {
        result.error =
            withReason(QStringLiteral("the picture times have no list of stations"), why);
        return result;
    }
    for (const Json& station : *stations) {
        const Json* presets = member(station, "presets");
        if (!presets || !presets->is_array())
            continue;
        for (const Json& preset : *presets) {
            const QString id = text(member(preset, "id"));
            if (id.isEmpty())
                continue;
            QDateTime taken =
                QDateTime::fromString(text(member(preset, "measuredTime")), Qt::ISODateWithMs);
            // Qt reads a time without a zone as local time. Relabelling it as UTC keeps the clock
            // time unchanged, while times with an offset are converted to UTC when stored.
            if (taken.isValid() && taken.timeSpec() == Qt::LocalTime)
                taken.setTimeSpec(Qt::UTC);
            const QDateTime held = result.ofPreset.value(id);
            // An id seen for the first time is stored even with an invalid time. After that, only
            // a valid and later time replaces it, so of several entries for one preset the newest
            // wins.
            if (!result.ofPreset.contains(id) || (taken.isValid() && taken > held))
                result.ofPreset.insert(id, taken.isValid() ? taken.toUTC() : QDateTime());
        }
    }
    return result;
}

CurrentCameras camerasWithCurrentPictures(const Json& cameras,
                                          const QHash<QString, QDateTime>& times,
                                          const QDateTime& nowUtc) {
    CurrentCameras result;
    for (const Json& camera : cameras) {
        const Json& properties = camera["properties"];
        const QString name = QString::fromStdString(properties["name"].get<std::string>());
        Json presets = Json::array();
        for (const Json& preset : properties["presets"]) {
            const QString id = QString::fromStdString(preset["id"].get<std::string>());
            const auto time = times.constFind(id);
            const bool timed = time != times.constEnd();
            // Only presets named in times can be left out here: one named with an invalid time
            // goes, and one not named at all stays.
            if (timed && !time->isValid()) {
                result.leftOut << name + ": preset " + id + ": no picture time";
            } else if (timed && time->secsTo(nowUtc) > kMaxPictureAgeSecs) {
                result.leftOut << name + ": preset " + id + ": newest picture " +
                                      time->toString(Qt::ISODate) + " is older than 2 hours";
            } else {
                presets.push_back(preset);
            }
        }
        // A camera that listed no presets at all is kept with its empty list; only one that lost
        // every preset here is left out.
        if (presets.empty() && !properties["presets"].empty()) {
            result.leftOut << name + ": no current picture";
            continue;
        }
        Json kept = camera;
        kept["properties"]["presets"] = std::move(presets);
        result.cameras.push_back(std::move(kept));
    }
    return result;
}

}  // namespace infoserver::upstream
