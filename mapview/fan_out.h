#pragma once

// Where the markers of a cluster that zooming cannot divide stand when it fans out: offsets in
// screen pixels from the cluster's centre, in the map's own (unrotated) frame, x right, y down.
// Few markers go on a circle, many on a spiral that keeps neighbours apart.

#include <QPointF>
#include <vector>

namespace mapview {

// From this many markers on, a circle would crowd them: they go on a spiral instead.
inline constexpr int kFanOutSpiralFrom = 9;
inline constexpr double kFanOutCircleRadiusPx = 40;
inline constexpr double kFanOutDistanceMultiplier = 1;

// One offset per marker, in marker order. On the circle the first is straight to the right and
// the others follow clockwise on screen at equal angles.
[[nodiscard]] std::vector<QPointF> fanOutOffsets(int count);

}  // namespace mapview
