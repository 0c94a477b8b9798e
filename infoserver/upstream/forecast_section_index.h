#pragma once

// The forecast section nearest to a place (a road weather station), found among thousands of
// sections through a grid of the segments of their lines. Built once for a set of sections.

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "infoserver/upstream/forecast_sections.h"
#include "utils/src/geo_position.h"

namespace infoserver::upstream {

// A station farther than this from every section has no forecast: the road is another one.
inline constexpr double kForecastSectionReachMetres = 5000;

struct NearestSection {
    QString id;
    double metres = 0;  // from the place to the nearest point of the section's lines
};

class ForecastSectionIndex {
public:
    ForecastSectionIndex() = default;
    explicit ForecastSectionIndex(const std::vector<ForecastSection>& sections);

    // The section whose lines come nearest to `place`, when one comes within
    // kForecastSectionReachMetres; of equally near ones the one listed first. Distances are
    // measured on a plane fitted to the globe at `place`, close enough within a few kilometres.
    [[nodiscard]] std::optional<NearestSection> nearest(const GeoPosition& place) const;

private:
    struct Segment {
        GeoPosition from;
        GeoPosition to;
        std::uint32_t section;
    };
    using Cell = std::int64_t;

    void addSegment(const Segment& segment);
    void consider(const Segment& segment, const GeoPosition& place,
                  std::optional<std::pair<double, std::uint32_t>>* best) const;

    std::vector<QString> mIds;
    std::vector<Segment> mSegments;
    std::vector<std::pair<Cell, std::uint32_t>> mCellSegments;  // sorted: the segments of each cell
    std::vector<std::uint32_t> mWideSegments;  // over too many cells to list: looked at every time
};

}  // namespace infoserver::upstream
