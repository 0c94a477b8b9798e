/*
 * Parses the camera document into camera stations indexed by name. TraficomCameraData's
 * constructor turns each array element into a TraficomCameraStation, which checks the feature with
 * the helpers below and keeps it whole. A station's std::invalid_argument is rethrown as
 * StationDataError naming the element, so the first bad element stops the whole set. Lookups by
 * name and by nearness go to the shared station_lookup templates.
 */
#include "app/data/traficom.h"

#include <stdexcept>

#include "app/data/geojson_position.h"
#include "app/data/station_data_error.h"
#include "app/data/station_lookup.h"
#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/utils_base.h"

namespace {

// One static null value, so memberOf can return a reference for a missing member; a temporary
// would dangle.
const Json& nullJson() {
    static const Json null;
    return null;
}

// The member `key` of an object; null for anything else.
const Json& memberOf(const Json& object, std::string_view key) {
    // For a non-object, the value's own end() stands for not found, so the comparison below works
    // in both cases.
    auto found = object.is_object() ? object.find(key) : object.end();
    return found == object.end() ? nullJson() : *found;
}

// Returns the string, or throws std::invalid_argument naming `what` and the actual JSON type.
std::string requireString(const Json& value, std::string_view what) {
    if (!value.is_string()) {
        throw std::invalid_argument("\"" + std::string(what) + "\" is " +
                                    std::string(value.type_name()) + ", not a string");
    }
    return value.get<std::string>();
}

}  // namespace

TraficomCameraStation::TraficomCameraStation(Json&& feature, const std::string& text,
                                             std::string_view prettyText)
    : mFeature(std::move(feature)) {
    // The trace is written before any check, so a rejected feature still leaves its text in the
    // log.
    traceMe({"Traficom Camera Station: ", text, " ........"});
    if (prettyText.empty())
        traceMe(do_pretty_json_from_object(mFeature));
    else
        traceMe(prettyText);

    // The checks run in this order: id, then properties/name, then geometry/coordinates. The first
    // failure throws and leaves the later members unread.
    mStationID = requireString(memberOf(mFeature, "id"), "id");
    const Json& properties = memberOf(mFeature, "properties");
    if (!properties.is_object()) {
        throw std::invalid_argument("\"properties\" is " + std::string(properties.type_name()) +
                                    ", not an object");
    }
    mStationName = requireString(memberOf(properties, "name"), "properties/name");
    const Json& geometry = memberOf(mFeature, "geometry");
    if (!geometry.is_object()) {
        throw std::invalid_argument("\"geometry\" is " + std::string(geometry.type_name()) +
                                    ", needs \"coordinates\"");
    }
    mLocation = positionFromLonLatArray(memberOf(geometry, "coordinates"), "geometry/coordinates");

    traceMe("Traficom Camera Station parsed: " + mStationName + " (" + mStationID + ") @ (" +
            numberText(mLocation.latitude) + ", " + numberText(mLocation.longitude) + ")");
}

// A missing or non-object "properties" falls through to the shared null, so a missing key never
// throws.
const Json& TraficomCameraStation::get_property(std::string_view key) const {
    return memberOf(memberOf(mFeature, "properties"), key);
}

std::string TraficomCameraStation::get_station_name() const {
    return jsonValueText(memberOf(memberOf(mFeature, "properties"), "name"));
}

std::string TraficomCameraStation::get_station_id() const {
    return jsonValueText(memberOf(mFeature, "id"));
}

TraficomCameraData::TraficomCameraData(Json cameraDocument, std::vector<std::string> elementTexts) {
    if (!cameraDocument.is_array()) {
        throw StationDataError("camera document",
                               std::string(cameraDocument.type_name()) + ", not an array");
    }
    // Texts are used only when there is one per element; otherwise all are dropped and every
    // station renders its own.
    if (elementTexts.size() != cameraDocument.size())
        elementTexts.clear();
    std::size_t index = 0;
    for (Json& element : cameraDocument) {
        // The subject names the element by position, and by id when it has a string one, e.g.
        // camera element 3 (id "abc"). It is built before the object check, so a non-object
        // element is named too.
        std::string subject = "camera element " + std::to_string(index);
        if (const Json& id = memberOf(element, "id"); id.is_string()) {
            subject += " (id \"" + id.get<std::string>() + "\")";
        }
        if (!element.is_object())
            throw StationDataError(subject, std::string(element.type_name()) + ", not an object");
        const std::string text = jsonValueText(element);
        traceMe({"[TRAFI] Init: ", text});
        try {
            auto station = std::make_shared<const TraficomCameraStation>(
                std::move(element), text,
                elementTexts.empty() ? std::string_view() : elementTexts[index]);
            // A repeated name keeps the first station's slot but swaps in the later station. Names
            // A, B, A give entries [second A, B] with A→0 and B→1.
            auto [slot, fresh] = theIndexByName.emplace(station->name(), theDataEntries.size());
            if (fresh) {
                theDataEntries.push_back(std::move(station));
            } else {
                theDataEntries[slot->second] = std::move(station);
            }
        } catch (const std::invalid_argument& fault) {
            throw StationDataError(subject, fault.what());
        }
        // The count only advances after success, so it stays in step with the positions in
        // elementTexts.
        ++index;
    }
}

CameraStationPtr TraficomCameraData::find(std::string_view name) const {
    return findStationByName(theDataEntries, theIndexByName, name);
}

CameraStationPtr TraficomCameraData::findNearest(const GeoPosition& position) const {
    return findNearestStation(theDataEntries, position, "TrafiCOM web cam station",
                              [](const auto& station) { return station.get_station_name(); });
}

// The text is taken before the feature moves: the reference parameter moves nothing yet.
TraficomCameraStation::TraficomCameraStation(Json feature)
    : TraficomCameraStation(std::move(feature), jsonValueText(feature)) {}
