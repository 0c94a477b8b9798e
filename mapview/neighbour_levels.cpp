#include "mapview/neighbour_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

// Square cells over the points' bounds, about one point per cell.
struct Grid {
    double minX = 0, minY = 0, cell = 0;
    long columns = 0, rows = 0;

    [[nodiscard]] long columnOf(double x) const {
        return std::min(columns - 1, long((x - minX) / cell));
    }
    [[nodiscard]] long rowOf(double y) const { return std::min(rows - 1, long((y - minY) / cell)); }
};

// Empty when the points are all at one place.
std::optional<Grid> gridOver(const std::vector<WorldPoint>& points) {
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const WorldPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    const double n = double(points.size());
    // About one point per cell; a line of points gets cells along it.
    const double cell = std::max(std::sqrt(width * height / n), std::max(width, height) / n);
    if (!(cell > 0))
        return std::nullopt;
    return Grid{minX, minY, cell, static_cast<long>(width / cell) + 1,
                static_cast<long>(height / cell) + 1};
}

// Points sorted by cell (a counting sort) into `sorted`, with their indices in `original`.
void sortByCell(const Grid& grid, const std::vector<WorldPoint>& points, Buffers& buffers) {
    const std::size_t n = points.size();
    auto& [cellStart, original, fill, cellOf, sorted] = buffers;
    cellStart.assign(static_cast<std::size_t>(grid.columns * grid.rows + 1), 0);
    cellOf.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        cellOf[i] = grid.rowOf(points[i].y) * grid.columns + grid.columnOf(points[i].x);
        ++cellStart[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    // Points copied in cell order, so that a cell and its neighbours lie close in memory.
    sorted.resize(n);
    original.resize(n);
    fill.assign(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const int at = fill[cellOf[i]]++;
        sorted[at] = points[i];
        original[at] = static_cast<int>(i);
    }
}

// The squared distance from the sorted point `i` to its nearest neighbour, searched in rings
// of cells; `ring` is the ring where the search ended, beyond kMaxRing when it found none near.
double nearestSquared(const Grid& grid, const Buffers& buffers, std::size_t i, int& ring) {
    const auto& sorted = buffers.sorted;
    const auto& cellStart = buffers.cellStart;
    const WorldPoint p = sorted[i];
    const long column = grid.columnOf(p.x);
    const long row = grid.rowOf(p.y);
    const double cell = grid.cell;
    double bestSq = std::numeric_limits<double>::infinity();
    // The distance from the point to the edge of its cell, a little short against rounding;
    // in a crowded cell the nearest point is usually closer, and the search ends there.
    const double offsetX = p.x - grid.minX - column * cell;
    const double offsetY = p.y - grid.minY - row * cell;
    const double edge =
        std::max(0.0, std::min({offsetX, cell - offsetX, offsetY, cell - offsetY})) * (1 - 1e-9);
    for (ring = 0; ring <= kMaxRing; ++ring) {
        for (long r = row - ring; r <= row + ring; ++r) {
            if (r < 0 || r >= grid.rows)
                continue;
            const bool edgeRow = r == row - ring || r == row + ring;
            // Inner rows of the ring hold only its two end cells.
            const long step = edgeRow || ring == 0 ? 1 : 2 * ring;
            for (long c = column - ring; c <= column + ring; c += step) {
                if (c < 0 || c >= grid.columns)
                    continue;
                const long id = r * grid.columns + c;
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
    return bestSq;
}

// A point alone within distance d stands alone at every level where the radius, in world
// units, is d or less: radiusPx / (tileSize * 2^level) <= d.
int levelFor(const ClusterIndex::Options& options, double nearest, bool exact) {
    const double ratio = options.radiusPx / (options.tileSize * nearest);
    const double level = exact ? std::floor(std::log2(ratio)) : std::ceil(std::log2(ratio)) - 1;
    if (!(level < options.maxLevel))
        return options.maxLevel;  // also a distance of 0
    return std::max(options.minLevel, static_cast<int>(level) + 1);
}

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
    const auto grid = gridOver(points);
    if (!grid)
        return;
    thread_local Buffers buffers;
    sortByCell(*grid, points, buffers);
    for (std::size_t i = 0; i < n; ++i) {
        int ring = 0;
        const double bestSq = nearestSquared(*grid, buffers, i, ring);
        levels[buffers.original[i]] = ring <= kMaxRing
                                          ? levelFor(options, std::sqrt(bestSq), true)
                                          : levelFor(options, kMaxRing * grid->cell, false);
    }
}

}  // namespace mapview
