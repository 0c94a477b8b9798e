/*
 * Tests IlmatieteenlaitosData, which builds measurement stations from a JSON object keyed by
 * station name, and the station's own measurement lookups. TraceCapture records trace lines from
 * creation until finish(), so each test checks both the built stations and the exact lines. Each
 * station gives three lines: an "[ITL]" line with its raw entry, a "Station:" line with its
 * position, and the text of its measurements. The cases cover location forms, texts handed in with
 * the document, rejection of the whole set by one bad station, and findNearest's choice between
 * equal distances.
 */
#include "app/data/IlmatieteenlaitosData.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/data/station_data_error.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// A carries one measurement and B only a location, so B's measurements render as "{}".
const Json kTwoStations = Json::parse(R"({
    "A": {"location": [25.0, 60.0], "Wind speed": {"value": 3.4, "units": "m/s"}},
    "B": {"location": [24.0, 61.0]}
})");

TEST(IlmatieteenlaitosData, BuildsStationsInDocumentOrder) {
    TraceCapture capture;
    const IlmatieteenlaitosData set(kTwoStations);
    capture.finish();

    ASSERT_EQ(set.entries().size(), 2u);
    EXPECT_EQ(set.entries()[0]->name(), "A");
    EXPECT_EQ(set.entries()[1]->name(), "B");
    // The array's two numbers land in GeoPosition in reverse order: [25.0, 60.0] becomes {60.0,
    // 25.0}.
    EXPECT_EQ(set.entries()[0]->location(), (GeoPosition{60.0, 25.0}));
    EXPECT_EQ(set.find("B"), set.entries()[1]);
    EXPECT_EQ(set.find("C"), nullptr);
    // "location" is taken out of the measurements, not kept as one of them.
    EXPECT_FALSE(set.entries()[0]->measurements().contains("location"));
    EXPECT_TRUE(set.entries()[1]->measurements().empty());

    // The "[ITL]" line shows the entry compactly with keys and strings unquoted. The third line
    // per station is the measurements pretty-printed with two-space indents.
    EXPECT_EQ(
        capture.messages(),
        (Messages{"[ITL] A => {location: [25.0, 60.0], Wind speed: {value: 3.4, units: m/s}}",
                  "Station: A @ (60.0, 25.0)",
                  "{\n  \"Wind speed\": {\n    \"value\": 3.4,\n    \"units\": \"m/s\"\n  }\n}",
                  "[ITL] B => {location: [24.0, 61.0]}", "Station: B @ (61.0, 24.0)", "{}"}));
}

// The texts handed with a document are its stations' by their places; texts of another number
// are not theirs, and each station's own is rendered then, as it is for an empty one.
TEST(IlmatieteenlaitosData, HandedTextsServeOnlyByTheirPlaces) {
    // The same text as A's third line in the test above.
    const std::string renderedA =
        "{\n  \"Wind speed\": {\n    \"value\": 3.4,\n    \"units\": \"m/s\"\n  }\n}";
    struct Case {
        std::vector<std::string> texts;
        std::string a, b;
    };
    // Two texts for two stations are used by place, and an empty text counts as none. One text or
    // three fit neither station, so even A's own rendering is used.
    for (const Case& c :
         {Case{{"text of A", "text of B"}, "text of A", "text of B"},
          Case{{"", "text of B"}, renderedA, "text of B"}, Case{{"text of A"}, renderedA, "{}"},
          Case{{"a", "b", "c"}, renderedA, "{}"}}) {
        // The first two cases both show size 2 here.
        SCOPED_TRACE(c.texts.size());
        TraceCapture capture;
        const IlmatieteenlaitosData set(kTwoStations, c.texts);
        capture.finish();
        // Still three lines per station, whichever text is used.
        ASSERT_EQ(capture.messages().size(), 6u);
        EXPECT_EQ(capture.messages()[2], c.a);
        EXPECT_EQ(capture.messages()[5], c.b);
    }
}

// Integers are taken as numbers, a third element is ignored, and numbers beyond the usual
// coordinate ranges are kept unchanged.
TEST(IlmatieteenlaitosData, LocationForms) {
    TraceCapture capture;
    const IlmatieteenlaitosData set(Json::parse(R"({
        "ints": {"location": [25, 60]},
        "three": {"location": [25.5, 60.5, 12.0]},
        "wild": {"location": [-153.0, 105.17203283285589]}
    })"));
    capture.finish();
    EXPECT_EQ(set.find("ints")->location(), (GeoPosition{60.0, 25.0}));
    EXPECT_EQ(set.find("three")->location(), (GeoPosition{60.5, 25.5}));
    EXPECT_EQ(set.find("wild")->location(), (GeoPosition{105.17203283285589, -153.0}));
    // Integer input is still printed with one decimal.
    EXPECT_EQ(capture.messages()[1], "Station: ints @ (60.0, 25.0)");
}

TEST(IlmatieteenlaitosData, EmptyDocumentGivesEmptySet) {
    const IlmatieteenlaitosData set(Json::object());
    EXPECT_TRUE(set.entries().empty());
    TraceCapture capture;
    // With no stations there is nothing to choose, so findNearest gives nullptr.
    EXPECT_EQ(set.findNearest({60.0, 25.0}), nullptr);
}

struct RejectCase {
    std::string name;
    std::string document;
    // Compared whole with error.subject(); problemFragment need only appear inside
    // error.problem().
    std::string subject;
    std::string problemFragment;
};

class IlmatieteenlaitosDataRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(IlmatieteenlaitosDataRejects, WholeSetOnOneBadStation) {
    TraceCapture capture;
    try {
        // "ok" comes first in each document, so it is built before "bad" throws.
        IlmatieteenlaitosData set(Json::parse(GetParam().document));
        capture.finish();
        // Reached only if the constructor did not throw.
        FAIL() << "accepted";
    } catch (const StationDataError& error) {
        capture.finish();
        EXPECT_EQ(error.subject(), GetParam().subject);
        EXPECT_NE(error.problem().find(GetParam().problemFragment), std::string::npos)
            << error.problem();
    }
    // The good station before it was built; the bad one got its "[ITL] " line only.
    const auto messages = capture.messages();
    ASSERT_GE(messages.size(), 4u);
    // rfind at position 0 is a starts-with check.
    EXPECT_EQ(messages[3].rfind("[ITL] bad => ", 0), 0u) << messages[3];
    // Nothing follows the "[ITL]" line, so the bad station is rejected before its "Station:" line.
    EXPECT_EQ(messages.size(), 4u);
}

// The fragments show the problem text naming the element's index and its JSON type.
INSTANTIATE_TEST_SUITE_P(
    Faults, IlmatieteenlaitosDataRejects,
    testing::ValuesIn(std::vector<RejectCase>{
        {"NotAnObject", R"({"ok": {"location": [1, 2]}, "bad": [25.0, 60.0]})", "station \"bad\"",
         "not an object"},
        {"NoLocation", R"({"ok": {"location": [1, 2]}, "bad": {"Wind": {}}})", "station \"bad\"",
         "\"location\" is missing"},
        {"LocationNotArray", R"({"ok": {"location": [1, 2]}, "bad": {"location": "60,25"}})",
         "station \"bad\"", "not an array"},
        {"LocationTooShort", R"({"ok": {"location": [1, 2]}, "bad": {"location": [25.0]}})",
         "station \"bad\"", "1 element"},
        {"LocationNotNumber",
         R"({"ok": {"location": [1, 2]}, "bad": {"location": [25.0, "60.0"]}})", "station \"bad\"",
         "element 1 is string"},
        {"LocationNull", R"({"ok": {"location": [1, 2]}, "bad": {"location": [null, 60]}})",
         "station \"bad\"", "element 0 is null"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(IlmatieteenlaitosMeasurementStation, MeasurementLookups) {
    TraceCapture capture;
    // The entry mixes every form a measurement can take: a number, a string, an object without
    // units, a bare number and an array.
    const IlmatieteenlaitosMeasurementStation station("S", Json::parse(R"j({
        "location": [25.0, 60.0],
        "Air temperature": {"value": -3.3, "units": "degC"},
        "Pressure (msl)": {"value": "NaN", "units": "hPa"},
        "Cloud amount": {"value": 8},
        "Odd": 17,
        "Listed": [1, "a"]
    })j"));
    capture.finish();
    struct Case {
        const char* measurement;
        const char* value;
        const char* unit;
    };
    // A string value stays text ("NaN"), and an object without units gives "null". A missing name
    // or "location" gives empty value and unit. A non-object entry gives its whole value as text,
    // an array as "[1, a]", with an empty unit.
    for (const Case& c :
         {Case{"Air temperature", "-3.3", "degC"}, Case{"Pressure (msl)", "NaN", "hPa"},
          Case{"Cloud amount", "8", "null"}, Case{"Missing", "", ""}, Case{"location", "", ""},
          Case{"Odd", "17", ""}, Case{"Listed", "[1, a]", ""}}) {
        SCOPED_TRACE(c.measurement);
        EXPECT_EQ(station.get_measurement_value_of(c.measurement), c.value);
        EXPECT_EQ(station.get_measurement_unit_of(c.measurement), c.unit);
    }
}

struct NearestCase {
    std::string name;
    GeoPosition position;
    std::string expected;
    Messages messages;
};

class IlmatieteenlaitosDataNearest : public testing::TestWithParam<NearestCase> {};

TEST_P(IlmatieteenlaitosDataNearest, EarliestOfEqualsWins) {
    // Held in an optional so it can be built inside the quiet capture and outlive it.
    std::optional<IlmatieteenlaitosData> set;
    {
        // Keeps the construction lines out, so the capture below holds only findNearest's lines.
        TraceCapture quiet;
        set.emplace(kTwoStations);
    }
    TraceCapture capture;
    const WeatherStationPtr nearest = set->findNearest(GetParam().position);
    capture.finish();
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->name(), GetParam().expected);
    EXPECT_EQ(capture.messages(), GetParam().messages);
}

// A "Selected" line comes each time a station becomes the nearest so far; the "Finally" line names
// the result.
const std::string kSelectedA = "Selected A as nearest Ilmatieteenlaitos measurement station";
const std::string kSelectedB = "Selected B as nearest Ilmatieteenlaitos measurement station";

// Tie: (60.5, 24.5) is the same distance from A and B, and B does not replace A. CloserLater: B is
// nearer, so both are selected in turn. NanPosition: with a NaN coordinate no station is ever
// recorded as nearer during the scan, yet A, the first, is still returned.
INSTANTIATE_TEST_SUITE_P(
    Positions, IlmatieteenlaitosDataNearest,
    testing::ValuesIn(std::vector<NearestCase>{
        {"OnA",
         {60.0, 25.0},
         "A",
         {kSelectedA, "Finally: selected A as nearest Ilmatieteenlaitos measurement station"}},
        {"Tie",
         {60.5, 24.5},
         "A",
         {kSelectedA, "Finally: selected A as nearest Ilmatieteenlaitos measurement station"}},
        {"CloserLater",
         {61.0, 24.1},
         "B",
         {kSelectedA, kSelectedB,
          "Finally: selected B as nearest Ilmatieteenlaitos measurement station"}},
        {"NanPosition",
         {std::numeric_limits<double>::quiet_NaN(), 25.0},
         "A",
         {"Finally: selected A as nearest Ilmatieteenlaitos measurement station"}},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
