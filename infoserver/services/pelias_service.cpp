/*
 * Answers Pelias-style autocomplete queries from a PlaceSearch. handle accepts only
 * /v1/autocomplete. autocomplete checks text and size, runs the search when the country filter
 * allows it, and wraps the places as a GeoJSON FeatureCollection with a geocoding block that
 * echoes the query and, when there are results, a bounding box. Refusals use the same envelope
 * with an errors list and status 400.
 */
#include "infoserver/services/pelias_service.h"

#include <QDateTime>
#include <QUrlQuery>
#include <algorithm>
#include "utils/src/json/json_text.h"

namespace infoserver::services {

namespace {

constexpr int kDefaultSize = 10;     // Pelias's default
constexpr int kMaxSize = 40;         // Pelias caps larger sizes to this
constexpr int kMaxTextLength = 200;  // no place name comes near; longer texts are refused

// toStdString encodes as UTF-8, which the JSON strings need.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// The echoed text is cut to kMaxTextLength, so a refused over-long text is not sent back whole;
// the timestamp is in milliseconds since the epoch.
Json geocodingBlock(const QUrlQuery& query, int size) {
    Json block = {
        {"version", "0.2"},
        {"attribution", "Place names: GeoNames (CC BY 4.0), https://www.geonames.org/"},
        {"query",
         {{"text", utf8(query.queryItemValue("text", QUrl::FullyDecoded).left(kMaxTextLength))},
          {"size", size}}},
        {"engine", {{"name", "Kelivisio place search"}, {"version", "1.0"}}},
        {"timestamp", QDateTime::currentMSecsSinceEpoch()}};
    return block;
}

http::HttpAnswer refuse(const QUrlQuery& query, const QString& why) {
    // A refusal echoes size 0 and an empty feature list.
    Json answer = {{"geocoding", geocodingBlock(query, 0)},
                   {"type", "FeatureCollection"},
                   {"features", Json::array()}};
    answer["geocoding"]["errors"] = Json::array({utf8(why)});
    return http::HttpAnswer::json(answer, 400);
}

Json feature(const Place& place) {
    const std::string id = std::to_string(place.id);
    // For example, name "Espoo" with region "Uusimaa" gives "Espoo, Uusimaa"; an empty region, or
    // one equal to the name, gives just the name.
    const std::string label = utf8(place.region.isEmpty() || place.region == place.name
                                       ? place.name
                                       : place.name + QStringLiteral(", ") + place.region);
    return {{"type", "Feature"},
            {"geometry", {{"type", "Point"}, {"coordinates", {place.lon, place.lat}}}},
            {"properties",
             {{"id", id},
              {"gid", "kelivisio:locality:" + id},
              {"layer", "locality"},
              {"source", "kelivisio"},
              {"name", utf8(place.name)},
              {"accuracy", "centroid"},
              {"country", "Finland"},
              {"country_a", "FIN"},
              {"region", utf8(place.region)},
              {"label", label}}}};
}

}  // namespace

void PeliasService::handle(const QHttpServerRequest& request,
                           const http::HttpsEndpoint::Reply& reply) const {
    if (request.url().path() != QStringLiteral("/v1/autocomplete")) {
        reply(http::HttpAnswer::text(404, QStringLiteral("not found")));
        return;
    }
    reply(autocomplete(QUrlQuery(request.url())));
}

http::HttpAnswer PeliasService::autocomplete(const QUrlQuery& query) const {
    const QString text = query.queryItemValue("text", QUrl::FullyDecoded);
    // Length is counted in UTF-16 code units, so 201 units are refused with 400.
    if (text.size() > kMaxTextLength)
        return refuse(query,
                      QStringLiteral("text is longer than %1 characters").arg(kMaxTextLength));

    int size = kDefaultSize;
    if (query.hasQueryItem("size")) {
        bool isNumber = false;
        // Without a size the default of 10 applies; an empty size, "abc" or "0" is refused, and
        // "100" is cut to 40.
        size = query.queryItemValue("size").toInt(&isNumber);
        if (!isNumber || size < 1)
            return refuse(query, QStringLiteral("size must be a whole number of at least 1"));
        size = std::min(size, kMaxSize);
    }

    std::vector<Place> found;
    const QString country = query.queryItemValue("boundary.country").toUpper();
    // Only an empty country, FI or FIN (in any case) runs the search; any other country gives 200
    // with no features.
    if (country.isEmpty() || country == "FI" || country == "FIN")
        found = mPlaces.find(text, size);

    Json answer = {{"geocoding", geocodingBlock(query, size)},
                   {"type", "FeatureCollection"},
                   {"features", Json::array()}};
    for (const Place& place : found)
        answer["features"].push_back(feature(place));
    if (!found.empty()) {
        auto [minLon, maxLon] =
            std::minmax_element(found.begin(), found.end(),
                                [](const Place& a, const Place& b) { return a.lon < b.lon; });
        auto [minLat, maxLat] =
            std::minmax_element(found.begin(), found.end(),
                                [](const Place& a, const Place& b) { return a.lat < b.lat; });
        // The bbox is ordered minLon, minLat, maxLon, maxLat, and each corner may come from a
        // different place.
        answer["bbox"] = {minLon->lon, minLat->lat, maxLon->lon, maxLat->lat};
    }
    return http::HttpAnswer::json(answer);
}

}  // namespace infoserver::services
