#pragma once

// What Digitraffic's GeoJSON answers have in common: the features of an answer, the position of
// a point, and a station feature's id (its own, or that of its properties), name and point,
// checked alike for every kind of station.

#include <QString>
#include <optional>
#include <variant>

#include "infoserver/upstream/json_members.h"
#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

namespace digitraffic {

// The features of an answer: the answer itself when it is an array, else its "features"; null
// when that is no array, or there is no answer.
[[nodiscard]] const Json* featuresOf(const std::optional<Json>& answer);

// The position of a GeoJSON point [lon, lat, ...], unchecked; nothing for anything else.
[[nodiscard]] std::optional<GeoPosition> pointOf(const Json* coordinates);

[[nodiscard]] bool onGlobe(const GeoPosition& position);

template <class Id>
struct StationFeature {
    Id id;
    const Json* properties = nullptr;  // an object
    QString name;
    GeoPosition position;
};

// The station of a feature, or why it cannot be shown: its properties, id, name and position
// are checked in that order, and the first one missing is the reason. `idOf` reads an id value,
// nothing for an unusable one.
template <class Id>
std::variant<StationFeature<Id>, QString> stationFeature(const Json& feature,
                                                         std::optional<Id> (*idOf)(const Json*)) {
    using json_members::member;
    const Json* properties = member(feature, "properties");
    if (!properties || !properties->is_object())
        return QStringLiteral("no properties");
    std::optional<Id> id = idOf(member(feature, "id"));
    if (!id)
        id = idOf(member(*properties, "id"));
    if (!id)
        return QStringLiteral("no id");
    QString name = json_members::text(member(*properties, "name"));
    if (name.isEmpty())
        return QStringLiteral("no name");
    const Json* geometry = member(feature, "geometry");  // null in some real answers
    const auto position = pointOf(geometry ? member(*geometry, "coordinates") : nullptr);
    if (!position)
        return QStringLiteral("no coordinates");
    if (!onGlobe(*position))
        return QStringLiteral("position out of range (%1, %2)")
            .arg(position->latitude)
            .arg(position->longitude);
    return StationFeature<Id>{std::move(*id), properties, std::move(name), *position};
}

}  // namespace digitraffic

}  // namespace infoserver::upstream
