/*
 * Turns a camera into a world-to-screen transform and its inverse for a viewport of a given size,
 * and derives new cameras from gestures. The constructor works out the centre's world point and
 * both transforms once, and every mapping method reuses them. The pan, zoom and rotate gestures
 * all go through withWorldAtScreen. A centre with no world point falls back to (0.5, 0.5).
 */
#include "mapview/camera.h"

#include "mapview/projection.h"

namespace mapview {

namespace {

// Qt applies the steps added last to a point first: the centre moves to the origin, is scaled to
// pixels, turned by the bearing, and then moved to the screen centre.
QTransform makeWorldToScreen(QPointF centreWorld, double zoom, double bearingDegrees,
                             QPointF screenCentre) {
    const double scale = pixelsPerWorldAtZoom(zoom);
    QTransform transform;
    transform.translate(screenCentre.x(), screenCentre.y());
    transform.rotate(bearingDegrees);
    transform.scale(scale, scale);
    transform.translate(-centreWorld.x(), -centreWorld.y());
    return transform;
}

}  // namespace

// The centre is mixed in world space, so its path is straight on the map. Zoom and bearing mix as
// plain numbers, so a bearing going from 350 to 10 reaches 180 at progress 0.5.
Camera CameraMove::at(double progress) const {
    const QPointF start = latLngToWorld(from.centre).value_or(QPointF(0.5, 0.5));
    const QPointF end = latLngToWorld(to.centre).value_or(QPointF(0.5, 0.5));
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {worldToLatLng(start + (end - start) * progress), mix(from.zoom, to.zoom),
            mix(from.bearingDegrees, to.bearingDegrees)};
}

MapViewport::MapViewport(Camera camera, QSizeF sizePx) : mCamera(camera), mSize(sizePx) {
    mCentreWorld = latLngToWorld(camera.centre).value_or(QPointF(0.5, 0.5));
    mWorldToScreen =
        makeWorldToScreen(mCentreWorld, camera.zoom, camera.bearingDegrees, screenCentre());
    mScreenToWorld = mWorldToScreen.inverted();
}

QPointF MapViewport::screenCentre() const {
    return {mSize.width() / 2, mSize.height() / 2};
}

QPointF MapViewport::worldToScreen(QPointF world) const {
    return mWorldToScreen.map(world);
}

QPointF MapViewport::screenToWorld(QPointF screen) const {
    return mScreenToWorld.map(screen);
}

std::optional<QPointF> MapViewport::latLngToScreen(LatLng position) const {
    const auto world = latLngToWorld(position);
    if (!world)
        return std::nullopt;
    return worldToScreen(*world);
}

LatLng MapViewport::screenToLatLng(QPointF screen) const {
    return worldToLatLng(screenToWorld(screen));
}

// A tile coordinate at level z is a world coordinate times 2^z, so it is scaled down first. For
// example, at tileZoom 3 the tile point (4, 2) becomes world point (0.5, 0.25).
QTransform MapViewport::tileToScreenTransform(int tileZoom) const {
    const double tilesPerWorld = std::exp2(tileZoom);
    return QTransform::fromScale(1 / tilesPerWorld, 1 / tilesPerWorld) * mWorldToScreen;
}

std::array<QPointF, 4> MapViewport::screenCornersInWorld() const {
    const double w = mSize.width();
    const double h = mSize.height();
    return {screenToWorld({0, 0}), screenToWorld({w, 0}), screenToWorld({w, h}),
            screenToWorld({0, h})};
}

Camera MapViewport::pannedByScreen(QPointF deltaPx) const {
    return withWorldAtScreen(mCentreWorld, screenCentre() + deltaPx, mCamera.zoom,
                             mCamera.bearingDegrees);
}

Camera MapViewport::zoomedAboutScreen(QPointF screen, double zoom) const {
    return withWorldAtScreen(screenToWorld(screen), screen, zoom, mCamera.bearingDegrees);
}

Camera MapViewport::rotatedAboutScreen(QPointF screen, double bearingDegrees) const {
    return withWorldAtScreen(screenToWorld(screen), screen, mCamera.zoom, bearingDegrees);
}

Camera MapViewport::withWorldAtScreen(QPointF world, QPointF screen, double zoom,
                                      double bearingDegrees) const {
    // Undo the rotation and scale of the screen offset to find how far the centre lies from
    // the world point.
    QTransform screenOffsetToWorld;
    screenOffsetToWorld.scale(1 / pixelsPerWorldAtZoom(zoom), 1 / pixelsPerWorldAtZoom(zoom));
    screenOffsetToWorld.rotate(-bearingDegrees);
    // The centre is the world point less its screen offset turned back and scaled down. For
    // example, at 200 px per world unit and bearing 0, a point 100 px right of the centre puts the
    // centre 0.5 units to its left.
    const QPointF centreWorld = world - screenOffsetToWorld.map(screen - screenCentre());
    return {worldToLatLng(centreWorld), zoom, bearingDegrees};
}

}  // namespace mapview
