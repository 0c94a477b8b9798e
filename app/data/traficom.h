#pragma once

// The road-camera set: camera stations, each a place with fixed camera views (presets), one per
// element of the server's camera document. Immutable once built and shared by its views.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QSizeF>
#include <QString>

#include "app/data/view.h"
#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"

class ExpandableDialog;
class MarkerLayerDescription;

// Its views are made in the interface layer: markers in app/ui/marker_layers.cpp, the camera
// view in app/ui/camera_view.cpp.
class TraficomCameraStation final {
public:
    // `feature` is one element of the camera document, a GeoJSON-like feature. Throws
    // std::invalid_argument when "id", "properties"/"name" or "geometry"/"coordinates" is
    // missing or malformed; the trace lines of the steps before the fault are written.
    explicit TraficomCameraStation(Json feature);
    // The same with the feature's text form (jsonValueText) made already, and its pretty text
    // too when `prettyText` is given (cut from the answer's text); otherwise that is rendered.
    TraficomCameraStation(Json&& feature, const std::string& text,
                          std::string_view prettyText = {});

    [[nodiscard]] const std::string& name() const { return mStationName; }
    [[nodiscard]] const std::string& id() const { return mStationID; }
    [[nodiscard]] const GeoPosition& location() const { return mLocation; }
    [[nodiscard]] const Json& feature() const { return mFeature; }

    // "properties"/key of the feature, or null.
    [[nodiscard]] const Json& get_property(std::string_view key) const;
    [[nodiscard]] std::string get_station_name() const;
    [[nodiscard]] std::string get_station_id() const;

    // The picture view of this station: its name and one framed picture per preset. Updates
    // Settings through the context and writes its trace lines now; nothing is fetched until the
    // pictures are shown. Off mobile it is a scrolling box of exactly `size`.
    [[nodiscard]] View generate_widget(QWidget* context, QSizeF size) const;
    // The station's marker item: the camera icon, opening the picture view of `size`.
    [[nodiscard]] ExpandableDialog get_widget_of_point(QWidget* context, QSizeF size) const;
    // The address of a preset's picture, traced.
    [[nodiscard]] static std::string create_image_from(const std::string& presetId);

private:
    Json mFeature;
    std::string mStationID;
    std::string mStationName;
    GeoPosition mLocation;
};

using CameraStationPtr = std::shared_ptr<const TraficomCameraStation>;

// Its marker layer, get_marker_layer(), is made in app/ui/marker_layers.cpp.
class TraficomCameraData final {
public:
    // Builds the set from a camera document (a JSON array). A later station with a name already
    // in the set takes the earlier one's place. Throws StationDataError naming the first
    // malformed element by its index; no set is made then. `elementTexts`, when given, holds
    // each element's pretty text by its place in the document (empty ones are rendered); texts
    // of another number than the elements are not used.
    explicit TraficomCameraData(Json cameraDocument, std::vector<std::string> elementTexts = {});

    // Stations in document order, keyed by name.
    [[nodiscard]] const std::vector<CameraStationPtr>& entries() const { return theDataEntries; }
    [[nodiscard]] CameraStationPtr find(std::string_view name) const;

    // The camera station nearest to `position`; the earliest of equals. Null for an empty set.
    [[nodiscard]] CameraStationPtr findNearest(const GeoPosition& position) const;

    // The camera marker layer: one marker per station, in order, each item's pictures in a
    // scroll area of cameraPanelSize.
    [[nodiscard]] std::shared_ptr<const MarkerLayerDescription> get_marker_layer(
        QWidget* context) const;

private:
    std::vector<CameraStationPtr> theDataEntries;
    std::unordered_map<std::string, std::size_t> theIndexByName;
};
