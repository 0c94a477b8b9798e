#pragma once

// The lookups that both station sets (weather and camera) offer: by name through the set's
// index, and the station nearest to a place.

#include <cstddef>
#include <limits>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/geo_position.h"

template <class Station>
using StationList = std::vector<std::shared_ptr<const Station>>;

template <class Station>
[[nodiscard]] std::shared_ptr<const Station> findStationByName(
    const StationList<Station>& entries, const std::unordered_map<std::string, std::size_t>& index,
    std::string_view name) {
    const auto found = index.find(std::string(name));
    return found == index.end() ? nullptr : entries[found->second];
}

// The station nearest to `position` by calculateDistanceOfPoints, the earliest of equals; null
// for an empty set. Traces each better station found and the final choice as "<kind>", on
// behalf of the caller.
template <class Station, class NameOf>
[[nodiscard]] std::shared_ptr<const Station> findNearestStation(
    const StationList<Station>& entries, const GeoPosition& position, const std::string& kind,
    NameOf nameOf, const std::source_location& where = std::source_location::current()) {
    if (entries.empty()) {
        traceMe("No " + kind + " to select from", where);
        return nullptr;
    }
    std::shared_ptr<const Station> best = entries.front();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& station : entries) {
        const double distance = calculateDistanceOfPoints(position, station->location());
        if (distance < bestDistance) {
            best = station;
            bestDistance = distance;
            traceMe("Selected " + nameOf(*station) + " as nearest " + kind, where);
        }
    }
    traceMe("Finally: selected " + nameOf(*best) + " as nearest " + kind, where);
    return best;
}
