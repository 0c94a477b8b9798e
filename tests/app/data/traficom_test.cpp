/*
 * Builds TraficomCameraData sets from JSON arrays of camera features and checks the stations, the
 * trace lines and the lookups that result. Each element writes an init line, a station line, a
 * text line and a "parsed" line, in that order. A faulty element makes construction throw
 * StationDataError, naming the element's index and, where one was read, its id; no set is left
 * behind. Entries are keyed by name, `find` looks a station up by name, and `findNearest` traces
 * each closer station it picks. A real fixture covers both the rejection and the accepted list.
 */
#include "app/data/traficom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/station_data_error.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// The coordinates are longitude, latitude and a zero third value. The single preset's id is the
// station id with "01" appended.
Json camera(const std::string& id, const std::string& name, double lon, double lat) {
    return Json{{"type", "Feature"},
                {"id", id},
                {"geometry", {{"type", "Point"}, {"coordinates", {lon, lat, 0.0}}}},
                {"properties", {{"id", id}, {"name", name}, {"presets", {{{"id", id + "01"}}}}}}};
}

// A missing fixture gives empty content.
std::string readFixture(const std::string& name) {
    std::ifstream file(std::string(KELIVISIO_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(TraficomCameraData, BuildsStationsWithTraceLines) {
    const Json element = Json::parse(
        R"({"id": "C01502", "geometry": {"coordinates": [25.5, 60.5]},
            "properties": {"name": "vt7_Porvoo", "presets": [{"id": "C0150201"}]}})");
    TraceCapture capture;
    const TraficomCameraData set(Json::array({element}));
    capture.finish();

    ASSERT_EQ(set.entries().size(), 1u);
    const auto& station = *set.entries()[0];
    EXPECT_EQ(station.name(), "vt7_Porvoo");
    EXPECT_EQ(station.id(), "C01502");
    EXPECT_EQ(station.get_station_name(), "vt7_Porvoo");
    EXPECT_EQ(station.get_station_id(), "C01502");
    // GeoPosition is latitude first, so coordinates [25.5, 60.5] come back as {60.5, 25.5}.
    EXPECT_EQ(station.location(), (GeoPosition{60.5, 25.5}));
    EXPECT_EQ(station.feature(), element);
    EXPECT_EQ(station.get_property("presets"), Json::parse(R"([{"id": "C0150201"}])"));
    // An absent property gives null, not an exception.
    EXPECT_TRUE(station.get_property("state").is_null());

    // The init and station lines show the element compactly without quotes. The third line is its
    // dump(2) unless a handed text serves instead.
    const std::string text =
        "{id: C01502, geometry: {coordinates: [25.5, 60.5]}, "
        "properties: {name: vt7_Porvoo, presets: [{id: C0150201}]}}";
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "[TRAFI] Init: " + text);
    EXPECT_EQ(messages[1], "Traficom Camera Station: " + text + " ........");
    EXPECT_EQ(messages[2], element.dump(2));
    EXPECT_EQ(messages[3], "Traficom Camera Station parsed: vt7_Porvoo (C01502) @ (60.5, 25.5)");
}

// The texts handed with a document are its elements' by their places; texts of another number
// are not theirs, and each element's own is rendered then.
TEST(TraficomCameraData, HandedTextsServeOnlyByTheirPlaces) {
    const Json element = Json::parse(
        R"({"id": "C1", "geometry": {"coordinates": [25.5, 60.5]}, "properties": {"name": "n"}})");
    // One text for one element is used as is. An empty text falls back to the dump. Two texts for
    // one element do not match the count, so the dump is used.
    for (const auto& [texts, expected] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"text of C1"}, "text of C1"},
             {{""}, element.dump(2)},
             {{"text of C1", "another"}, element.dump(2)}}) {
        SCOPED_TRACE(texts.size());
        TraceCapture capture;
        const TraficomCameraData set(Json::array({element}), texts);
        capture.finish();
        ASSERT_EQ(capture.messages().size(), 4u);
        EXPECT_EQ(capture.messages()[2], expected);
    }
}

// Integer coordinates become doubles, and the parsed line prints them as 60.0 and 25.0.
TEST(TraficomCameraData, IntegerCoordinatesAndMissingPresets) {
    TraceCapture capture;
    const TraficomCameraData set(Json::parse(
        R"([{"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "n"}}])"));
    capture.finish();
    EXPECT_EQ(set.entries()[0]->location(), (GeoPosition{60.0, 25.0}));
    EXPECT_TRUE(set.entries()[0]->get_property("presets").is_null());
    EXPECT_EQ(capture.messages().back(), "Traficom Camera Station parsed: n (C1) @ (60.0, 25.0)");
}

// Four elements yield three entries. C2 appears twice under different names and both are kept,
// while the second "first" takes over the first one's place.
TEST(TraficomCameraData, SetIsKeyedByName) {
    TraceCapture capture;
    const TraficomCameraData set(
        Json::array({camera("C1", "first", 25, 60), camera("C2", "second", 26, 61),
                     camera("C3", "first", 27, 62), camera("C2", "third", 28, 63)}));
    capture.finish();
    ASSERT_EQ(set.entries().size(), 3u);
    // The later "first" replaces the earlier one at its place; a shared id is no clash.
    EXPECT_EQ(set.entries()[0]->id(), "C3");
    EXPECT_EQ(set.entries()[1]->name(), "second");
    EXPECT_EQ(set.entries()[2]->name(), "third");
    EXPECT_EQ(set.find("first")->id(), "C3");
}

TEST(TraficomCameraData, EmptyDocumentGivesEmptySet) {
    const TraficomCameraData set(Json::array());
    EXPECT_TRUE(set.entries().empty());
    TraceCapture capture;
    // The capture takes in any lines a search over an empty set might write.
    EXPECT_EQ(set.findNearest({60.0, 25.0}), nullptr);
}

// The good element always writes 4 lines, so the expected total is 4 plus this count.
struct RejectCase {
    std::string name;
    std::string element;
    std::string problemFragment;
    std::size_t linesOfBadElement;  // trace lines written for it before the fault
};

class TraficomCameraDataRejects : public testing::TestWithParam<RejectCase> {};

// Element 0 is good and element 1 is faulty. The whole construction throws, so no set survives.
TEST_P(TraficomCameraDataRejects, WholeSetNamingTheElement) {
    const Json document =
        Json::array({camera("C1", "good", 25, 60), Json::parse(GetParam().element)});
    TraceCapture capture;
    std::optional<StationDataError> caught;
    try {
        TraficomCameraData set(document);
    } catch (const StationDataError& error) {
        caught = error;
    }
    capture.finish();
    ASSERT_TRUE(caught.has_value());
    // rfind with position 0 is a prefix check.
    EXPECT_EQ(caught->subject().rfind("camera element 1", 0), 0u) << caught->subject();
    EXPECT_NE(caught->problem().find(GetParam().problemFragment), std::string::npos)
        << caught->problem();
    EXPECT_EQ(capture.messages().size(), 4u + GetParam().linesOfBadElement);
}

// A non-object element fails before any line is written. The other faults come after the init,
// station and text lines but before the "parsed" line.
INSTANTIATE_TEST_SUITE_P(
    Faults, TraficomCameraDataRejects,
    testing::ValuesIn(std::vector<RejectCase>{
        {"NotAnObject", R"("C2")", "not an object", 0},
        {"IdNumber",
         R"({"id": 2, "geometry": {"coordinates": [1, 2]}, "properties": {"name": "x"}})",
         "\"id\" is number", 3},
        {"IdMissing", R"({"geometry": {"coordinates": [1, 2]}, "properties": {"name": "x"}})",
         "\"id\" is null", 3},
        {"NoProperties", R"({"id": "C2", "geometry": {"coordinates": [1, 2]}})",
         "\"properties\" is null", 3},
        {"NameNotString",
         R"({"id": "C2", "geometry": {"coordinates": [1, 2]}, "properties": {"name": 5}})",
         "\"properties/name\" is number", 3},
        {"NullGeometry", R"({"id": "C2", "geometry": null, "properties": {"name": "x"}})",
         "\"geometry\" is null", 3},
        {"CoordinatesShort",
         R"({"id": "C2", "geometry": {"coordinates": [1]}, "properties": {"name": "x"}})",
         "1 element", 3},
        {"CoordinateString",
         R"({"id": "C2", "geometry": {"coordinates": ["1", 2]}, "properties": {"name": "x"}})",
         "element 0 is string", 3},
    }),
    [](const auto& info) { return info.param.name; });

// The real 2018 list: 702 stations, one with a null geometry (rejects the set), one with a
// latitude of 105 (accepted here; the map must cope with it).
TEST(TraficomCameraData, RealListOf2018) {
    Json document = Json::parse(readFixture("cameras-2018.json"));
    ASSERT_EQ(document.size(), 702u);
    {
        TraceCapture capture;
        try {
            TraficomCameraData set(document);
            capture.finish();
            FAIL() << "the null geometry was accepted";
        } catch (const StationDataError& error) {
            capture.finish();
            // The subject gives the index within the array and the element's id.
            EXPECT_EQ(error.subject(), "camera element 598 (id \"C12603\")");
        }
    }
    // Erasing element 598 leaves 701 elements, the same camera count the checker reports for the
    // sample feed.
    document.erase(598);
    TraceCapture capture;
    const TraficomCameraData set(document);
    capture.finish();
    EXPECT_EQ(set.entries().size(), 701u);
    EXPECT_EQ(set.find("st944_Kemijärvi_Lautasalmi")->location().latitude, 105.17203283285589);
    // Two stations on the same spot: the earlier is the nearest.
    EXPECT_EQ(set.findNearest(set.find("vt3_Hämeenlinna_Puomi_E")->location())->id(), "C04556");
}

// The set is built inside its own scope and capture, so its construction lines stay out of the
// captures below.
TEST(TraficomCameraData, NearestWritesSelectedLines) {
    std::optional<TraficomCameraData> set;
    {
        TraceCapture quiet;
        set.emplace(Json::array(
            {camera("C1", "A", 25, 60), camera("C2", "B", 24, 61), camera("C3", "C", 25, 60)}));
    }
    TraceCapture capture;
    // The query (61.0, 24.1) first picks A, then B because it is closer. C lies on A's spot, is
    // not nearer than B, and writes no line.
    const auto nearest = set->findNearest({61.0, 24.1});
    capture.finish();
    EXPECT_EQ(nearest->name(), "B");
    EXPECT_EQ(capture.messages(),
              (Messages{"Selected A as nearest TrafiCOM web cam station",
                        "Selected B as nearest TrafiCOM web cam station",
                        "Finally: selected B as nearest TrafiCOM web cam station"}));

    TraceCapture tie;
    // A and C both lie exactly on the query point, and only A is selected, so a later station of
    // equal distance does not replace the earlier one.
    EXPECT_EQ(set->findNearest({60.0, 25.0})->name(), "A");
    tie.finish();
    EXPECT_EQ(tie.messages(),
              (Messages{"Selected A as nearest TrafiCOM web cam station",
                        "Finally: selected A as nearest TrafiCOM web cam station"}));
}

}  // namespace
