#pragma once

// What a layer over the tiles implements (the marker layers): it paints with the camera, says
// whether it has something at a point, and takes taps there before the map does.

#include <QObject>
#include <QPointF>

#include "mapview/camera.h"

class QPainter;

namespace mapview {

class MapView;

class MapLayer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapLayer)

public:
    using QObject::QObject;

    // The painter works in screen pixels of the view.
    virtual void paint(QPainter& painter, const MapViewport& viewport) = 0;
    [[nodiscard]] virtual bool hitTest(QPointF screen, const MapViewport& viewport) const {
        Q_UNUSED(screen);
        Q_UNUSED(viewport);
        return false;
    }
    // Offered a tap at a point that hitTest accepted; true when the layer took it.
    virtual bool tap(QPointF screen, const MapViewport& viewport) {
        Q_UNUSED(screen);
        Q_UNUSED(viewport);
        return false;
    }

    // A press begins at a point; it comes before any gesture that it starts moves the camera.
    virtual void pressed(QPointF screen, const MapViewport& viewport) {
        Q_UNUSED(screen);
        Q_UNUSED(viewport);
    }

    // A layer may put child widgets on the view; it places them in viewportChanged, which the
    // view calls once it is set and after every camera or size change.
    virtual void attached(MapView& view) { Q_UNUSED(view); }
    virtual void detached(MapView& view) { Q_UNUSED(view); }
    virtual void viewportChanged(const MapViewport& viewport) { Q_UNUSED(viewport); }

signals:
    void repaintRequested();
};

}  // namespace mapview
