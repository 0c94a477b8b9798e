#pragma once

// For each point, a level at or above which it has no other point within the cluster radius: at
// such levels it stands alone whatever the order of clustering, so the clustering can skip them.
// Found from each point's nearest neighbour in a grid of about one point per cell.

#include <vector>

#include "mapview/cluster_index.h"

namespace mapview {

// The highest level, within the options' levels, at which the point may have a neighbour within
// the radius; one level higher than exact arithmetic would say, against rounding. Points whose
// nearest neighbour lies beyond a few cells get a higher, still safe, level.
[[nodiscard]] std::vector<int> highestNeighbourLevels(const std::vector<WorldPoint>& points,
                                                      const ClusterIndex::Options& options);
// The same into `levels`.
void highestNeighbourLevels(const std::vector<WorldPoint>& points,
                            const ClusterIndex::Options& options, std::vector<int>& levels);

}  // namespace mapview
