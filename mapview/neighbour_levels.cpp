#include "mapview/neighbour_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapview {
namespace {

// Rings of cells searched around a point before it is called far from everything.
constexpr int kMaxRing = 3;

// Kept between calls on one thread, as fresh pages can cost more than the search.
struct Buffers {
    std::vector<int> cellStart, original, fill;
    std::vector<long> cellOf;
    std::vector<WorldPoint> sorted;
};

}  // namespace

std::vector<int> highestNeighbourLevels(const std::vector<WorldPoint>& points,
                                        const ClusterIndex::Options& options) {
    std::vector<int> levels;
    highestNeighbourLevels(points, options, levels);
    return levels;
}

void highestNeighbourLevels(const std::vector<WorldPoint>& points,
                            const ClusterIndex::Options& options, std::vector<int>& levels) {
    const std::size_t n = points.size();
    levels.assign(n, options.maxLevel);
    if (n < 2)
        return;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const WorldPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    // About one point per cell; a line of points gets cells along it.
    const double cell = std::max(std::sqrt(width * height / n), std::max(width, height) / n);
    if (!(cell > 0))
        return;  // all at one place
    const long columns = static_cast<long>(width / cell) + 1;
    const long rows = static_cast<long>(height / cell) + 1;
    const auto columnOf = [&](double x) { return std::min(columns - 1, long((x - minX) / cell)); };
    const auto rowOf = [&](double y) { return std::min(rows - 1, long((y - minY) / cell)); };

    // Points sorted by cell (a counting sort).
    thread_local Buffers buffers;
    auto& [cellStart, original, fill, cellOf, sorted] = buffers;
    cellStart.assign(static_cast<std::size_t>(columns * rows + 1), 0);
    cellOf.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        cellOf[i] = rowOf(points[i].y) * columns + columnOf(points[i].x);
        ++cellStart[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    // Points copied in cell order, so that a cell and its neighbours lie close in memory.
    sorted.resize(n);
    original.resize(n);
    {
        fill.assign(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const int at = fill[cellOf[i]]++;
            sorted[at] = points[i];
            original[at] = static_cast<int>(i);
        }
    }

    // A point alone within distance d stands alone at every level where the radius, in world
    // units, is d or less: radiusPx / (tileSize * 2^level) <= d.
    const auto levelFor = [&options](double nearest, bool exact) {
        const double ratio = options.radiusPx / (options.tileSize * nearest);
        const double level = exact ? std::floor(std::log2(ratio)) : std::ceil(std::log2(ratio)) - 1;
        if (!(level < options.maxLevel))
            return options.maxLevel;  // also a distance of 0
        return std::max(options.minLevel, static_cast<int>(level) + 1);
    };

    for (std::size_t i = 0; i < n; ++i) {
        const WorldPoint p = sorted[i];
        const long column = columnOf(p.x);
        const long row = rowOf(p.y);
        double bestSq = std::numeric_limits<double>::infinity();
        // The distance from the point to the edge of its cell, a little short against rounding;
        // in a crowded cell the nearest point is usually closer, and the search ends there.
        const double offsetX = p.x - minX - column * cell;
        const double offsetY = p.y - minY - row * cell;
        const double edge =
            std::max(0.0, std::min({offsetX, cell - offsetX, offsetY, cell - offsetY})) *
            (1 - 1e-9);
        int ring = 0;
        for (; ring <= kMaxRing; ++ring) {
            for (long r = row - ring; r <= row + ring; ++r) {
                if (r < 0 || r >= rows)
                    continue;
                const bool edgeRow = r == row - ring || r == row + ring;
                // Inner rows of the ring hold only its two end cells.
                const long step = edgeRow || ring == 0 ? 1 : 2 * ring;
                for (long c = column - ring; c <= column + ring; c += step) {
                    if (c < 0 || c >= columns)
                        continue;
                    const long id = r * columns + c;
                    for (int k = cellStart[id]; k < cellStart[id + 1]; ++k) {
                        if (k == static_cast<int>(i))
                            continue;
                        const double dx = sorted[k].x - p.x;
                        const double dy = sorted[k].y - p.y;
                        bestSq = std::min(bestSq, dx * dx + dy * dy);
                    }
                }
            }
            // Everything within ring * cell of the point, and its distance to the edge of its
            // cell on top of that, has been seen.
            const double reach = ring * cell + edge;
            if (bestSq <= reach * reach)
                break;
        }
        levels[original[i]] =
            ring <= kMaxRing ? levelFor(std::sqrt(bestSq), true) : levelFor(kMaxRing * cell, false);
    }
}

}  // namespace mapview
