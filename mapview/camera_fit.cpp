/*
 * Finds the camera that frames a box of positions. The box's corners go to world space and are
 * turned by the bearing about the box's centre. Their upright extent is then compared with the
 * viewport less the inset on each side, and the zoom comes from the tighter of the two ratios.
 */
#include "mapview/camera_fit.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>

#include "mapview/projection.h"

namespace mapview {

std::optional<Camera> cameraFittingBounds(const LatLngBounds& bounds, QSizeF viewportPx,
                                          const FitOptions& options) {
    if (!bounds.isFinite() || !std::isfinite(options.insetPx) ||
        !std::isfinite(options.bearingDegrees))
        return std::nullopt;
    const QPointF northWest = *latLngToWorld({bounds.north, bounds.west});
    const QPointF southEast = *latLngToWorld({bounds.south, bounds.east});
    // The midpoint is taken in world space rather than in degrees, so the camera centres on the
    // box as drawn.
    const QPointF centreWorld = (northWest + southEast) / 2;

    // Extent of the box once turned as the screen will show it.
    QTransform rotation;
    rotation.rotate(options.bearingDegrees);
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -minX;
    double minY = minX;
    double maxY = -minX;
    // All four corners are turned, because at a bearing the extremes may come from any of them.
    for (const QPointF corner : {northWest, QPointF(southEast.x(), northWest.y()), southEast,
                                 QPointF(northWest.x(), southEast.y())}) {
        const QPointF turned = rotation.map(corner - centreWorld);
        minX = std::min(minX, turned.x());
        maxX = std::max(maxX, turned.x());
        minY = std::min(minY, turned.y());
        maxY = std::max(maxY, turned.y());
    }
    const double freeWidth = viewportPx.width() - 2 * options.insetPx;
    const double freeHeight = viewportPx.height() - 2 * options.insetPx;

    double zoom = options.maxZoom;
    if (freeWidth <= 0 || freeHeight <= 0) {
        zoom = options.minZoom;
    } else {
        // log2 of an infinite ratio (a point) is infinite and so ends at maxZoom.
        const double ratio =
            std::min(freeWidth / (maxX - minX), freeHeight / (maxY - minY)) / kTileSizePx;
        // For example, with 512 px free, a box 1/8 of the world wide and 256 px tiles, the ratio
        // is 512 / 0.125 / 256 = 16, which gives zoom 4.
        zoom = std::clamp(std::log2(ratio), options.minZoom, options.maxZoom);
    }
    return Camera{worldToLatLng(centreWorld), zoom, options.bearingDegrees};
}

}  // namespace mapview
