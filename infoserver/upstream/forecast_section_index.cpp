/*
 * Finds the forecast section nearest to a place. The constructor splits each section's lines into
 * segments and files each one under every grid cell its bounding box touches, as sorted (cell,
 * segment) pairs. A segment whose box covers too many cells goes to a separate list that every
 * query checks. nearest measures every segment filed in the cells around the place on a flat local
 * projection and keeps the closest one within kForecastSectionReachMetres.
 */
#include "infoserver/upstream/forecast_section_index.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace infoserver::upstream {

namespace {

// Metres per degree of latitude on a sphere of radius 6371 km, about 111195.
constexpr double kMetresPerDegree = 6371000.0 * std::numbers::pi / 180;
// About 5.5 km north to south: a place's reach spans a few cells.
constexpr double kCellDegrees = 0.05;
// A segment over more cells than this (none on a real road) is not listed cell by cell.
constexpr std::int64_t kMaxCellsOfSegment = 64;

// floor sends negative degrees to the lower cell: -0.01 / 0.05 = -0.2 gives cell -1, not 0.
std::int64_t cellIndex(double degrees) {
    return static_cast<std::int64_t>(std::floor(degrees / kCellDegrees));
}

// Columns fit within ±8192, so each (row, column) gets its own number, and one row's cells are
// consecutive numbers ordered by column. For example, row 1200 and column 500 give 19661300.
std::int64_t cellOf(std::int64_t row, std::int64_t column) {
    return row * 16384 + column;  // columns run from -3600 to 3600
}

// Metres from `place` to the segment, on the plane tangent at `place` (x east, y north).
double metresToSegment(const GeoPosition& place, const GeoPosition& from, const GeoPosition& to) {
    // A degree of longitude shrinks with the cosine of latitude; at 60° it is half a degree of
    // latitude.
    const double eastScale = kMetresPerDegree * std::cos(place.latitude * std::numbers::pi / 180);
    const double ax = (from.longitude - place.longitude) * eastScale;
    const double ay = (from.latitude - place.latitude) * kMetresPerDegree;
    const double bx = (to.longitude - place.longitude) * eastScale;
    const double by = (to.latitude - place.latitude) * kMetresPerDegree;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    // The point of the segment nearest to the origin, as a share of the way from `from`.
    const double along =
        lengthSquared > 0 ? std::clamp(-(ax * dx + ay * dy) / lengthSquared, 0.0, 1.0) : 0.0;
    // along is clamped to the segment's ends; a zero-length segment gives 0, which is the distance
    // to its single point.
    return std::hypot(ax + along * dx, ay + along * dy);
}

}  // namespace

ForecastSectionIndex::ForecastSectionIndex(const std::vector<ForecastSection>& sections) {
    mIds.reserve(sections.size());
    for (const ForecastSection& section : sections) {
        // A section's number is its index in mIds, and best->second is later looked up there.
        const auto number = static_cast<std::uint32_t>(mIds.size());
        mIds.push_back(section.id);
        for (const auto& line : section.lines) {
            // A line of one point becomes a zero-length segment, so it can still be found.
            if (line.size() == 1)
                addSegment({line.front(), line.front(), number});
            for (std::size_t i = 1; i < line.size(); ++i)
                addSegment({line[i - 1], line[i], number});
        }
    }
    // Sorting by cell, then by segment, lets nearest find a row's cells with a binary search.
    std::sort(mCellSegments.begin(), mCellSegments.end());
}

void ForecastSectionIndex::addSegment(const Segment& segment) {
    const auto number = static_cast<std::uint32_t>(mSegments.size());
    mSegments.push_back(segment);
    const auto [south, north] = std::minmax(segment.from.latitude, segment.to.latitude);
    const auto [west, east] = std::minmax(segment.from.longitude, segment.to.longitude);
    // A segment 0.2° tall and 0.05° wide touches about 5 rows and 2 columns, 10 cells; 64 is the
    // limit.
    const std::int64_t rows = cellIndex(north) - cellIndex(south) + 1;
    const std::int64_t columns = cellIndex(east) - cellIndex(west) + 1;
    if (rows * columns > kMaxCellsOfSegment) {
        mWideSegments.push_back(number);
        return;
    }
    for (std::int64_t row = cellIndex(south); row <= cellIndex(north); ++row) {
        for (std::int64_t column = cellIndex(west); column <= cellIndex(east); ++column)
            mCellSegments.emplace_back(cellOf(row, column), number);
    }
}

void ForecastSectionIndex::consider(const Segment& segment, const GeoPosition& place,
                                    std::optional<std::pair<double, std::uint32_t>>* best) const {
    const double metres = metresToSegment(place, segment.from, segment.to);
    if (metres > kForecastSectionReachMetres)
        return;
    // Pairs compare distance first, so on equal distance the lower section number wins.
    const std::pair candidate{metres, segment.section};
    if (!*best || candidate < **best)
        *best = candidate;
}

std::optional<NearestSection> ForecastSectionIndex::nearest(const GeoPosition& place) const {
    if (!std::isfinite(place.latitude) || !std::isfinite(place.longitude) ||
        std::abs(place.latitude) > 90 || std::abs(place.longitude) > 180)
        return std::nullopt;
    std::optional<std::pair<double, std::uint32_t>> best;
    // Wide segments are filed in no cell, so they are checked on every query.
    for (const std::uint32_t segment : mWideSegments)
        consider(mSegments[segment], place, &best);

    // Every segment that comes within reach has a point in a cell of the reach's box.
    const double reachNorth = kForecastSectionReachMetres / kMetresPerDegree;
    const double eastScale = std::cos(place.latitude * std::numbers::pi / 180);
    // reachNorth / eastScale is the reach in degrees of longitude; near the poles it would exceed
    // the whole circle, so it is capped at 360.
    const double reachEast = eastScale * 360 > reachNorth ? reachNorth / eastScale : 360.0;
    const std::int64_t south = cellIndex(std::max(place.latitude - reachNorth, -90.0));
    const std::int64_t north = cellIndex(std::min(place.latitude + reachNorth, 90.0));
    const std::int64_t west = cellIndex(std::max(place.longitude - reachEast, -180.0));
    const std::int64_t east = cellIndex(std::min(place.longitude + reachEast, 180.0));
    for (std::int64_t row = south; row <= north; ++row) {
        // Segment number 0 is the smallest, so this lands on the first pair of cell (row, west).
        const auto rowBegin = std::lower_bound(mCellSegments.begin(), mCellSegments.end(),
                                               std::pair{cellOf(row, west), std::uint32_t{0}});
        // A segment filed in several of these cells is measured once per cell, which leaves the
        // minimum unchanged.
        for (auto it = rowBegin; it != mCellSegments.end() && it->first <= cellOf(row, east); ++it)
            consider(mSegments[it->second], place, &best);
    }
    if (!best)
        return std::nullopt;
    return NearestSection{mIds[best->second], best->first};
}

}  // namespace infoserver::upstream
