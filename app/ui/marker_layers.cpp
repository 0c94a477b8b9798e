/*
 * Builds the map marker layers of the weather-station and camera sets, and answers the clustered
 * marker layer's questions about them. The template markerLayer refreshes the window's Settings,
 * asks each station for an ExpandableDialog through a callback given per set, pairs that dialog
 * with the station's location, and moves the list into a MarkerLayerDescription that is shared as
 * const. The description's overrides look up a marker by its number in that list. They measure and
 * paint the dialog's collapsed face and pass taps on to the dialog. On a mobile window, the camera
 * dialog's content is wrapped again in a scroll box of the camera panel size.
 */
#include "app/ui/marker_layers.h"

#include <QScrollArea>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/settings.h"
#include "app/data/traficom.h"
#include "app/ui/vertical_scroller.h"
#include "app/ui/view_box.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

// The collapsed face of every marker is one glyph drawn as text, at the size and colour shared by
// both layers; only the glyph differs between the sets.
MarkerFace faceOf(char16_t glyph) {
    return {QString(QChar(glyph)), kMarkerFaceSize, QColor::fromRgba(kMarkerFaceColor)};
}

// The content in a vertical scroll area inside a box of `size`.
View inScrollBox(View content, QSizeF size) {
    // Widgets take whole pixels, so the size is rounded: for example, 320.6 by 480.4 becomes a box
    // of 321 by 480.
    const QSize box(qRound(size.width()), qRound(size.height()));
    // Nothing is built until the view is called, and each call makes a new scroll area, so every
    // opening of the dialog gets widgets of its own. If the content view is empty, null is passed
    // on to verticalScroller.
    return [content = std::move(content), box]() -> QWidget* {
        auto* scroller = new QScrollArea;
        scroller->setObjectName("markerScrollBox");
        boundToBox(scroller, box);
        return verticalScroller(content ? content() : nullptr, scroller);
    };
}

void traceLayerStart(std::size_t count) {
    traceMe("get_marker_layer() theDataEntries len: " + std::to_string(count) + "..");
}

void traceMarker(const GeoPosition& position, const std::string& key) {
    traceMe({"Generated marker for ", positionText(position), " // ", key, " .."});
}

// One marker per station, in the set's order; `itemOf(station, settings)` makes its item.
template <typename Station, typename ItemOf>
std::shared_ptr<const MarkerLayerDescription> markerLayer(
    QWidget* context, const std::vector<std::shared_ptr<const Station>>& stations, QRgb badgeColor,
    ItemOf itemOf) {
    // The settings are refreshed against this context before any panel size is read, so every item
    // in the layer is built with the current values.
    Settings& settings = Settings::of(context);
    settings.update(context);
    std::vector<StationMarker> markers;
    // Exactly one marker per station, so the vector never grows past this reservation.
    markers.reserve(stations.size());
    traceLayerStart(stations.size());
    for (const auto& station : stations) {
        ExpandableDialog item = itemOf(*station, settings);
        traceMarker(station->location(), station->name());
        markers.push_back({station->location(), std::move(item)});
    }
    // The markers are moved in and the result is const, so a layer cannot change after it is
    // built; a new layer is built to show new data.
    return std::make_shared<const MarkerLayerDescription>(std::move(markers),
                                                          QColor::fromRgba(badgeColor));
}

}  // namespace

MarkerLayerDescription::MarkerLayerDescription(std::vector<StationMarker> markers,
                                               QColor badgeColor)
    : mMarkers(std::move(markers)), mBadgeColor(badgeColor) {}

int MarkerLayerDescription::markerCount() const {
    return static_cast<int>(mMarkers.size());
}

// The marker number must lie in 0 to markerCount() minus 1, because operator[] does not check it;
// the same holds for the other overrides below.
mapview::LatLng MarkerLayerDescription::markerPosition(int marker) const {
    const GeoPosition& p = mMarkers[marker].position;
    return {p.latitude, p.longitude};
}

// The face's extent comes from the collapsed item's own rectangle, which keeps hit-testing in line
// with what paintFace draws.
QRectF MarkerLayerDescription::faceRect(int marker) const {
    return mMarkers[marker].item.collapsedItem().rectInBox();
}

void MarkerLayerDescription::paintFace(QPainter& painter, int marker, QPointF boxTopLeft) const {
    mMarkers[marker].item.collapsedItem().paint(painter, boxTopLeft);
}

// The tap is passed to the station's ExpandableDialog together with the caller's widget context.
void MarkerLayerDescription::tapFace(int marker, QWidget* context) const {
    mMarkers[marker].item.onTap(context);
}

ExpandableDialog IlmatieteenlaitosMeasurementStation::get_widget_of_measurements(
    QWidget* context, QSizeF size) const {
    return ExpandableDialog(faceOf(kLocationPinGlyph), generate_widget(context, size));
}

ExpandableDialog TraficomCameraStation::get_widget_of_point(QWidget* context, QSizeF size) const {
    return ExpandableDialog(faceOf(kCameraGlyph), generate_widget(context, size));
}

std::shared_ptr<const MarkerLayerDescription> IlmatieteenlaitosData::get_marker_layer(
    QWidget* context) const {
    return markerLayer(
        context, theDataEntries, kStationBadgeColor,
        [context](const IlmatieteenlaitosMeasurementStation& station, const Settings& settings) {
            // Weather stations always open at the station panel size, whatever the platform.
            return station.get_widget_of_measurements(context, settings.stationPanelSize);
        });
}

std::shared_ptr<const MarkerLayerDescription> TraficomCameraData::get_marker_layer(
    QWidget* context) const {
    return markerLayer(
        context, theDataEntries, kCameraBadgeColor,
        [context](const TraficomCameraStation& station, const Settings& settings) {
            ExpandableDialog point = station.get_widget_of_point(context, settings.cameraPanelSize);
            // Off mobile the picture view is a scrolling box of that size
            // already; a second one around it would only nest. The plain
            // column of a mobile window gets the one box it needs.
            if (!settings.isMobile)
                return point;
            // The collapsed face stays the same; only the expanded content gets the single scroll
            // box of cameraPanelSize.
            return ExpandableDialog(point.collapsedItem(),
                                    inScrollBox(point.content(), settings.cameraPanelSize));
        });
}
