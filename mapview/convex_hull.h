#pragma once

// The convex hull of a set of points (Andrew's monotone chain), for the outline of a cluster's
// markers while the map flies to them.

#include <QPointF>
#include <vector>

namespace mapview {

// The hull's corners in order around it, without repeats; collinear points on an edge are left
// out. Fewer than three corners when the points are all on one line or one spot.
[[nodiscard]] std::vector<QPointF> convexHull(std::vector<QPointF> points);

}  // namespace mapview
