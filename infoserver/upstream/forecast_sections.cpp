/*
 * Turns Digitraffic's forecast-section GeoJSON into ForecastSection values.
 * forecastSectionsFromDigitraffic parses the answer, walks its features array and hands each
 * feature to sectionOf. sectionOf takes the id and reads a LineString or MultiLineString through
 * lineOf and positionOf. A feature with any unusable point is dropped whole rather than shortened,
 * and its reason joins the skipped list; a repeated id keeps only the first. Only an answer that
 * is not JSON, or has no features array, sets the error.
 */
#include "infoserver/upstream/forecast_sections.h"

#include <QSet>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

#include "infoserver/upstream/digitraffic_features.h"
#include "infoserver/upstream/json_members.h"
#include "utils/src/utils_base.h"

namespace infoserver::upstream {

namespace {

using json_members::finiteNumber;
using json_members::member;
using json_members::text;
using json_members::utcTime;

// [lon, lat, ...] as a position; nothing for anything else or a place off the globe.
std::optional<GeoPosition> positionOf(const Json& point) {
    // A point that pointOf cannot read, or that onGlobe refuses, yields nothing here, and that
    // makes its whole line and section unusable.
    const auto position = digitraffic::pointOf(&point);
    if (!position || !digitraffic::onGlobe(*position))
        return std::nullopt;
    return position;
}

std::optional<std::vector<GeoPosition>> lineOf(const Json& points) {
    // An empty line is refused, which keeps the rule that each line has at least one point.
    if (!points.is_array() || points.empty())
        return std::nullopt;
    std::vector<GeoPosition> line;
    line.reserve(points.size());
    for (const Json& point : points) {
        const auto position = positionOf(point);
        if (!position)
            return std::nullopt;
        line.push_back(*position);
    }
    return line;
}

// The section of the feature, or the reason it cannot be used.
std::variant<ForecastSection, QString> sectionOf(const Json& feature) {
    // The feature's own id wins; properties.id is looked at only when the top-level one is
    // missing, not a string, or blank after trimming.
    QString id = text(member(feature, "id"));
    if (id.isEmpty()) {
        if (const Json* properties = member(feature, "properties"))
            id = text(member(*properties, "id"));
    }
    if (id.isEmpty())
        return QStringLiteral("a section without an id");
    // Ids are cut to 60 characters in reasons, so a reason stays short however long the id is.
    const QString label = "section " + id.left(60);
    const Json* geometry = member(feature, "geometry");
    const QString type = geometry ? text(member(*geometry, "type")) : QString();
    const Json* coordinates = geometry ? member(*geometry, "coordinates") : nullptr;
    if (!coordinates || !coordinates->is_array())
        return label + ": no geometry";
    ForecastSection section{id, {}};
    // The type is compared only once the coordinates are known to be an array, so an unknown type
    // with array coordinates ends in the last branch.
    if (type == u"LineString") {
        auto line = lineOf(*coordinates);
        if (!line)
            return label + ": unusable coordinates";
        section.lines.push_back(std::move(*line));
    } else if (type == u"MultiLineString") {
        for (const Json& points : *coordinates) {
            auto line = lineOf(points);
            if (!line)
                return label + ": unusable coordinates";
            section.lines.push_back(std::move(*line));
        }
        // An empty MultiLineString passes the loop untouched, so it is caught here: coordinates []
        // gives "section X: no lines".
        if (section.lines.empty())
            return label + ": no lines";
    } else {
        return label + ": a geometry of type \"" + type.left(40) + "\"";
    }
    return section;
}

}  // namespace

ForecastSectionsConversion forecastSectionsFromDigitraffic(QByteArrayView json) {
    ForecastSectionsConversion result;
    QString why;
    const std::optional<Json> parsed = json_members::parseAnswer(json, &why);
    const Json* features = parsed ? json_members::arrayMember(*parsed, "features") : nullptr;
    if (!features) {
        result.error =
            parsed ? QStringLiteral("not a collection of forecast sections") : "not JSON: " + why;
        return result;
    }
    // Duplicates are checked on the id after text() has trimmed it, so " a" and "a" count as the
    // same section and the later one is skipped.
    QSet<QString> ids;
    for (const Json& feature : *features) {
        auto section = sectionOf(feature);
        if (const QString* reason = std::get_if<QString>(&section)) {
            result.skipped << *reason;
            continue;
        }
        ForecastSection& usable = std::get<ForecastSection>(section);
        if (ids.contains(usable.id)) {
            result.skipped << "section " + usable.id.left(60) + ": listed twice";
            continue;
        }
        ids.insert(usable.id);
        result.sections.push_back(std::move(usable));
    }
    return result;
}

}  // namespace infoserver::upstream
