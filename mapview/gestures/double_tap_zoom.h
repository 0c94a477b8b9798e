#pragma once

// A double click or double tap zooms in one level about the point, animated; holding the
// second press and dragging zooms continuously instead (down zooms in).

#include <QPointF>

namespace mapview {

class MapController;

class DoubleTapZoom final {
public:
    static constexpr double kZoomStep = 1;
    static constexpr int kAnimationMs = 250;
    static constexpr double kDragPxPerZoomLevel = 100;

    explicit DoubleTapZoom(MapController& controller) : mController(controller) {}

    bool enabled = true;

    void zoomIn(QPointF screen);
    void beginDrag(QPointF screen);
    void drag(QPointF screen);

private:
    MapController& mController;
    QPointF mAnchor;
    double mStartZoom = 0;
};

}  // namespace mapview
