#pragma once

// The camera that shows a box of positions inside a viewport, as a cluster fly-to needs.

#include <QSizeF>
#include <optional>

#include "mapview/camera.h"
#include "mapview/lat_lng.h"

namespace mapview {

struct FitOptions {
    double insetPx = 0;  // kept free on every side
    double minZoom = 0;
    double maxZoom = 19;  // a single point would otherwise zoom in forever
    double bearingDegrees = 0;
};

// The box's centre at the greatest zoom at which the whole box, turned by the bearing, fits
// inside the inset viewport. No camera for a box that is not finite.
[[nodiscard]] std::optional<Camera> cameraFittingBounds(const LatLngBounds& bounds,
                                                        QSizeF viewportPx,
                                                        const FitOptions& options);

}  // namespace mapview
