#pragma once

// The camera (where the map looks) and the viewport (the camera on a screen of a given size).
// The bearing enters only in the world <-> screen step of MapViewport.

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <array>
#include <optional>

#include "mapview/lat_lng.h"

namespace mapview {

struct Camera {
    LatLng centre;
    double zoom = 0;            // fractional; no limits
    double bearingDegrees = 0;  // the map is turned clockwise on screen by this much

    [[nodiscard]] bool isFinite() const {
        return centre.isFinite() && std::isfinite(zoom) && std::isfinite(bearingDegrees);
    }
    friend bool operator==(const Camera&, const Camera&) = default;
};

// An animated move from one camera to another: the centre along a straight line in the world,
// zoom and bearing in proportion.
struct CameraMove {
    Camera from;
    Camera to;

    // The camera at `progress` (0: from, 1: to).
    [[nodiscard]] Camera at(double progress) const;
};

class MapViewport {
public:
    MapViewport(Camera camera, QSizeF sizePx);

    [[nodiscard]] const Camera& camera() const { return mCamera; }
    [[nodiscard]] QSizeF size() const { return mSize; }
    [[nodiscard]] QPointF screenCentre() const;
    [[nodiscard]] QPointF centreWorld() const { return mCentreWorld; }

    [[nodiscard]] QPointF worldToScreen(QPointF world) const;
    [[nodiscard]] const QTransform& worldToScreenTransform() const { return mWorldToScreen; }
    [[nodiscard]] const QTransform& screenToWorldTransform() const { return mScreenToWorld; }
    [[nodiscard]] QPointF screenToWorld(QPointF screen) const;
    [[nodiscard]] std::optional<QPointF> latLngToScreen(LatLng position) const;
    [[nodiscard]] LatLng screenToLatLng(QPointF screen) const;
    // Maps tile coordinates of level tileZoom to screen pixels, for painting tiles.
    [[nodiscard]] QTransform tileToScreenTransform(int tileZoom) const;
    // Corners of the screen in world space: top-left, top-right, bottom-right, bottom-left.
    [[nodiscard]] std::array<QPointF, 4> screenCornersInWorld() const;

    // Cameras that follow a gesture.
    [[nodiscard]] Camera pannedByScreen(QPointF deltaPx) const;
    [[nodiscard]] Camera zoomedAboutScreen(QPointF screen, double zoom) const;
    [[nodiscard]] Camera rotatedAboutScreen(QPointF screen, double bearingDegrees) const;

private:
    // The camera whose centre puts `world` at `screen`, with this viewport's zoom and bearing
    // replaced by the given ones.
    [[nodiscard]] Camera withWorldAtScreen(QPointF world, QPointF screen, double zoom,
                                           double bearingDegrees) const;

    Camera mCamera;
    QSizeF mSize;
    QPointF mCentreWorld;
    QTransform mWorldToScreen;
    QTransform mScreenToWorld;
};

}  // namespace mapview
