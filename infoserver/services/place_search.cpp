/*
 * Loads the place list from JSON into Place records with folded names, then searches those names
 * with prefix matches first and substring matches after.
 */
#include "infoserver/services/place_search.h"

#include <cmath>
#include <stdexcept>
#include "utils/src/json/json_text.h"

#include "infoserver/services/text_fold.h"

namespace infoserver::services {

PlaceSearch PlaceSearch::fromJson(QByteArrayView json) {
    // Parsing without exceptions turns malformed JSON into a non-array value, so bad text also
    // ends in the runtime_error below.
    const auto document = Json::parse(json.begin(), json.end(), nullptr, false);
    if (!document.is_array())
        throw std::runtime_error("the place list is not a JSON array");
    PlaceSearch search;
    for (const auto& entry : document) {
        if (!entry.is_object())
            continue;
        const auto name = entry.find("name");
        const auto lat = entry.find("lat");
        const auto lon = entry.find("lon");
        if (name == entry.end() || !name->is_string() || lat == entry.end() || !lat->is_number() ||
            lon == entry.end() || !lon->is_number())
            continue;
        Place place;
        // Ids count only the places already kept, so skipped entries leave no gaps.
        place.id = static_cast<int>(search.mPlaces.size()) + 1;
        place.name = QString::fromStdString(name->get<std::string>());
        place.lat = lat->get<double>();
        place.lon = lon->get<double>();
        if (place.name.isEmpty() || !std::isfinite(place.lat) || !std::isfinite(place.lon))
            continue;
        if (const auto region = entry.find("region"); region != entry.end() && region->is_string())
            place.region = QString::fromStdString(region->get<std::string>());
        place.foldedName = foldForSearch(place.name);
        search.mPlaces.push_back(std::move(place));
    }
    return search;
}

std::vector<Place> PlaceSearch::find(QStringView text, int size) const {
    // Folding happens before trimming, so a text made only of spaces finds nothing.
    const QString needle = foldForSearch(text).trimmed();
    std::vector<Place> found;
    if (needle.isEmpty() || size <= 0)
        return found;
    std::vector<const Place*> inside;
    for (const Place& place : mPlaces) {
        // Prefix matches are collected directly and the search stops as soon as `size` is reached;
        // substring matches wait as pointers and fill the remaining room in list order.
        if (place.foldedName.startsWith(needle)) {
            found.push_back(place);
            if (static_cast<int>(found.size()) == size)
                return found;
        } else if (place.foldedName.contains(needle)) {
            inside.push_back(&place);
        }
    }
    for (const Place* place : inside) {
        if (static_cast<int>(found.size()) == size)
            break;
        found.push_back(*place);
    }
    return found;
}

}  // namespace infoserver::services
