/*
 * Computes the hull by Andrew's monotone chain: points are sorted by x then y and deduplicated,
 * then a lower chain left to right and an upper chain right to left are built in one buffer,
 * popping any point that does not turn the same way.
 */
#include "mapview/convex_hull.h"

#include <algorithm>

namespace mapview {
namespace {

// Twice the signed area of triangle o, a, b; its sign tells the turn direction and zero means
// collinear.
double cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

}  // namespace

std::vector<QPointF> convexHull(std::vector<QPointF> points) {
    std::sort(points.begin(), points.end(), [](QPointF a, QPointF b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    std::vector<QPointF> hull(2 * points.size());
    std::size_t k = 0;
    for (const QPointF p : points) {  // lower chain
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The upper chain never pops below this, so it keeps the last lower-chain point it starts
    // from.
    const std::size_t lowerSize = k + 1;
    for (auto it = points.rbegin() + 1; it != points.rend(); ++it) {  // upper chain
        while (k >= lowerSize && cross(hull[k - 2], hull[k - 1], *it) <= 0)
            --k;
        hull[k++] = *it;
    }
    hull.resize(k - 1);  // the last point is the first again
    return hull;
}

}  // namespace mapview
