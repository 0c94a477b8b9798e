#pragma once

// The timing that the cluster layer's animations share: each runs for 500 ms; splitting, merging
// and every fade ease in on a cubic, the camera moves and the fan-out movements run fast-out,
// slow-in.

#include <QEasingCurve>
#include <QPointF>

namespace mapview {

inline constexpr int kClusterAnimationMs = 500;

[[nodiscard]] inline QEasingCurve cubicBezierCurve(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

[[nodiscard]] inline QEasingCurve easeInCubic() {
    return cubicBezierCurve({0.55, 0.055}, {0.675, 0.19});
}

[[nodiscard]] inline QEasingCurve fastOutSlowIn() {
    return cubicBezierCurve({0.4, 0.0}, {0.2, 1.0});
}

}  // namespace mapview
