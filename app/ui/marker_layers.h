#pragma once

// The marker layers of the two station sets: a light description that the map's clustered marker
// layer shows. Each marker is a station's ExpandableDialog at its place; the description is made
// anew at every build and owns nothing but its markers.

#include <QColor>
#include <vector>

#include "app/ui/ExpandableDialog.h"
#include "mapview/cluster_markers.h"
#include "utils/src/geo_position.h"

inline constexpr QRgb kMarkerFaceColor = 0xFF1E451F;
inline constexpr int kMarkerFaceSize = 50;
inline constexpr QRgb kStationBadgeColor = 0xFF2196F3;  // blue 500 of the Material palette
inline constexpr QRgb kCameraBadgeColor = 0xFF044633;
// Glyphs of the Material Icons font.
inline constexpr char16_t kLocationPinGlyph = 0xE0C8;  // location_on
inline constexpr char16_t kCameraGlyph = 0xE3AF;       // camera

struct StationMarker {
    GeoPosition position;
    ExpandableDialog item;
};

class MarkerLayerDescription final : public mapview::ClusterMarkers {
public:
    MarkerLayerDescription(std::vector<StationMarker> markers, QColor badgeColor);

    [[nodiscard]] const std::vector<StationMarker>& markers() const { return mMarkers; }

    [[nodiscard]] int markerCount() const override;
    [[nodiscard]] mapview::LatLng markerPosition(int marker) const override;
    [[nodiscard]] QRectF faceRect(int marker) const override;
    void paintFace(QPainter& painter, int marker, QPointF boxTopLeft) const override;
    // Opens the station's dialog.
    void tapFace(int marker, QWidget* context) const override;
    [[nodiscard]] QColor badgeColor() const override { return mBadgeColor; }

private:
    std::vector<StationMarker> mMarkers;
    QColor mBadgeColor;
};
