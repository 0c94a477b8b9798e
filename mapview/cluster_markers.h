#pragma once

// What a clustered marker layer shows: a list of markers, each a place with an 80 x 80 box
// centred on it and a face inside the box that the list draws and answers taps on, and the colour
// of the badges that stand for clusters of them. The map knows nothing else of the markers.

#include <QColor>
#include <QPointF>
#include <QRectF>

#include "mapview/lat_lng.h"

class QPainter;
class QWidget;

namespace mapview {

class ClusterMarkers {
public:
    static constexpr double kBoxSizePx = 80;

    ClusterMarkers() = default;
    ClusterMarkers(const ClusterMarkers&) = default;
    ClusterMarkers& operator=(const ClusterMarkers&) = default;
    virtual ~ClusterMarkers() = default;

    [[nodiscard]] virtual int markerCount() const = 0;
    // A position that is not finite or not on the globe leaves the marker off the map.
    [[nodiscard]] virtual LatLng markerPosition(int marker) const = 0;
    // Where the face lies in the marker's box, whose top-left corner is (0, 0).
    [[nodiscard]] virtual QRectF faceRect(int marker) const = 0;
    // Draws the face with the box's top-left corner at `boxTopLeft`, in the painter's frame.
    virtual void paintFace(QPainter& painter, int marker, QPointF boxTopLeft) const = 0;
    // A tap on the face; `context` is the map view.
    virtual void tapFace(int marker, QWidget* context) const = 0;
    [[nodiscard]] virtual QColor badgeColor() const = 0;
};

}  // namespace mapview
