// The road weather stations' nearest forecast sections, at the real answer's size: a sections
// answer of 6,000 sections over Finland (detailed shape: lines of points some 50 m apart) read,
// indexed, and asked for the nearest section of 500 stations; each station looking at every
// segment beside it for the comparison.

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "infoserver/upstream/forecast_section_index.h"
#include "infoserver/upstream/forecast_sections.h"

using namespace infoserver::upstream;

namespace {

using bench::medianMs;

// Sections of 2 to 5 lines of 10 points each, in the shape Digitraffic writes.
QByteArray sectionsAnswer(int sections, std::mt19937& random) {
    std::uniform_real_distribution<double> lat(60.0, 68.0), lon(21.5, 29.5), step(-0.0006, 0.0006);
    std::string text = R"({"type": "FeatureCollection", "features": [)";
    char number[40];
    for (int s = 0; s < sections; ++s) {
        // No separator before the first section, then ", " before each later one.
        text += s ? ", " : "";
        text += R"({"type": "Feature", "id": "S)" + std::to_string(s) +
                R"(", "geometry": {"type": "MultiLineString", "coordinates": [)";
        // The start point is not reset between lines. Each line of a section therefore begins
        // where the previous one ended, so a section forms one continuous wander.
        double atLat = lat(random), atLon = lon(random);
        // Gives 2 to 5 lines, cycling: section 5 gets 2 + 1 = 3 lines.
        const int lines = 2 + s % 4;
        for (int l = 0; l < lines; ++l) {
            text += l ? ", [" : "[";
            for (int p = 0; p < 10; ++p) {
                // Written as GeoJSON, longitude first. The longest entry, ", [29.500000,
                // 68.000000, 0.000000]", is 34 characters and fits the 40-byte buffer.
                std::snprintf(number, sizeof number, "%s[%.6f, %.6f, 0.000000]", p ? ", " : "",
                              atLon, atLat);
                text += number;
                // Each step moves between -0.0003 and +0.0009 degrees north and between -0.0001
                // and +0.0011 degrees east, so lines drift north-east.
                atLat += step(random) + 0.0003;
                atLon += step(random) + 0.0005;
            }
            text += "]";
        }
        text += "]}}";
    }
    return QByteArray::fromStdString(text + "]}");
}

}  // namespace

int main() {
    // A fixed seed gives the same answer and stations on every run. The stations are drawn after
    // the sections from the same generator, so they change if the section count changes.
    std::mt19937 random(26);
    const QByteArray answer = sectionsAnswer(6000, random);
    std::uniform_real_distribution<double> lat(60.0, 68.0), lon(21.5, 29.5);
    std::vector<GeoPosition> stations;
    stations.reserve(500);
    for (int i = 0; i < 500; ++i)
        stations.push_back({lat(random), lon(random)});

    ForecastSectionsConversion sections;
    const double read = medianMs(5, [&] { sections = forecastSectionsFromDigitraffic(answer); });
    // A line of n points has n - 1 segments, so each 10-point line adds 9.
    std::size_t segments = 0;
    for (const ForecastSection& section : sections.sections) {
        for (const auto& line : section.lines)
            segments += line.size() - 1;
    }
    // Held in an optional so that each timed run can build it afresh with emplace, replacing the
    // previous index.
    std::optional<ForecastSectionIndex> index;
    const double build = medianMs(5, [&] { index.emplace(sections.sections); });
    int found = 0;
    const double ask = medianMs(5, [&] {
        // Reset on each run, so the count covers one pass over the 500 stations.
        found = 0;
        for (const GeoPosition& station : stations)
            found += index->nearest(station).has_value();
    });
    // Each station looks at every segment of every section.
    double nearestOfAll = 0;
    // Timed once only. About 6,000 sections × 3.5 lines × 9 segments ≈ 189,000 segments, times 500
    // stations, gives roughly 94 million distance checks.
    const double everySegment = medianMs(1, [&] {
        for (const GeoPosition& station : stations) {
            // Local flat projection: one degree of latitude is about 111,195 m. The east scale
            // shrinks with cos(latitude), to about 55,600 m at 60°.
            const double north = 6371000 * std::numbers::pi / 180;
            const double east = north * std::cos(station.latitude * std::numbers::pi / 180);
            double best = INFINITY;
            for (const ForecastSection& section : sections.sections) {
                for (const auto& line : section.lines) {
                    for (std::size_t p = 1; p < line.size(); ++p) {
                        const double ax = (line[p - 1].longitude - station.longitude) * east;
                        const double ay = (line[p - 1].latitude - station.latitude) * north;
                        const double dx = (line[p].longitude - line[p - 1].longitude) * east;
                        const double dy = (line[p].latitude - line[p - 1].latitude) * north;
                        const double squared = dx * dx + dy * dy;
                        // t is the station's projection onto the segment, clamped to its ends. A
                        // zero-length segment falls back to its start point.
                        const double t = squared > 0
                                             ? std::clamp(-(ax * dx + ay * dy) / squared, 0.0, 1.0)
                                             : 0.0;
                        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
                    }
                }
            }
            // Summed here and divided in the output to give the mean distance in kilometres.
            nearestOfAll += best;
        }
    });
    std::printf(
        "{\"answer_bytes\": %lld, \"sections\": %zu, \"segments\": %zu, \"stations\": %zu, "
        "\"with_section\": %d, \"read_ms\": %.1f, \"index_ms\": %.1f, "
        "\"nearest_all_stations_ms\": %.2f, \"every_segment_ms\": %.1f, "
        "\"mean_nearest_km\": %.1f}\n",
        static_cast<long long>(answer.size()), sections.sections.size(), segments, stations.size(),
        found, read, build, ask, everySegment,
        nearestOfAll / 1000 / static_cast<double>(stations.size()));
    return 0;
}
