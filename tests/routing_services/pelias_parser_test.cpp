// Pelias answers into places: real answers, every shape that fails an answer as a whole, and
// the label and text forms of a place.

#include "routing_services/src/pelias_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/trace_capture.h"

namespace {

std::string fixture(const std::string& name) {
    // Read in binary so the parser gets the exact bytes; a file that cannot be opened yields an
    // empty string.
    std::ifstream file(std::string(KELIVISIO_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One feature around the given geometry and properties texts.
std::string answerWith(const std::string& feature) {
    return R"({"type": "FeatureCollection", "features": [)" + feature + "]}";
}

// The coordinates and properties are put in as raw JSON text, so malformed pieces reach the parser
// unchanged.
std::string point(const std::string& coordinates, const std::string& properties) {
    return R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": )" + coordinates +
           R"(}, "properties": )" + properties + "}";
}

TEST(PeliasParser, ReadsRealAnswers) {
    struct Case {
        const char* file;
        std::size_t count;
        GeoPosition first;  // in answer order: longitude in the latitude slot
        const char* firstLabel;
        const char* lastLabel;
    };
    for (const Case& c : {Case{"pelias-mapzen-autocomplete-Coll-2017.json",
                               10,
                               {-96.57237, 33.18791},
                               "Collin County, TX, USA",
                               "City of Fort Collins, CO, USA"},
                          Case{"pelias-mapzen-search-Melbourne-2017.json",
                               10,
                               {144.978682, -37.825071},
                               "Melbourne, Australia",
                               "Melbourne, KY, USA"},
                          Case{"pelias-digitransit-search-lumikintie-2024.json",
                               5,
                               {25.057749, 60.202563},
                               "Lumikintie 4, Helsinki",
                               "Lumikintie 1, Helsinki"}}) {
        SCOPED_TRACE(c.file);
        TraceCapture capture;
        // The capture only keeps the parser's trace out of the way here; its messages are not
        // checked.
        const auto places = PeliasParser().do_parse_string(fixture(c.file));
        capture.finish();
        ASSERT_EQ(places.size(), c.count);
        EXPECT_EQ(places.front().getPosition(), c.first);
        EXPECT_EQ(places.front().get_label(), c.firstLabel);
        EXPECT_EQ(places.back().get_label(), c.lastLabel);
    }
}

TEST(PeliasParser, TracesTheAnswerAndEachFeature) {
    const std::string text = answerWith(point("[24.9, 60.2]", R"({"label": "Helsinki"})"));
    TraceCapture capture;
    const auto places = PeliasParser().do_parse_string(text);
    capture.finish();
    // The parser traces, in order: the raw text, the JSON type, the whole answer re-dumped with
    // two-space indent, the feature count, and one line per feature in its text form with "New" in
    // front.
    const std::vector<std::string> expected = {
        "paramJsonString: " + text,
        "Json type: object",
        "Pelias data in JSON Object now....",
        "Starting to analyze pelias data... /START/ " + Json::parse(text).dump(2) + " /END/",
        "mPeliasDataList items: 1",
        "New fea: ( 24.9, 60.2 ) // {\n  \"label\": \"Helsinki\"\n} //",
    };
    EXPECT_EQ(capture.messages(), expected);
}

TEST(PeliasParser, KeepsCoordinatesInAnswerOrderAsDoubles) {
    struct Case {
        const char* coordinates;
        GeoPosition position;
    };
    // Whole numbers come back as doubles, a third value such as an altitude is ignored, and the
    // order given is kept.
    for (const Case& c : {Case{"[24.9, 60.2]", {24.9, 60.2}}, Case{"[25, 60]", {25.0, 60.0}},
                          Case{"[24.9, 60.2, 12.0]", {24.9, 60.2}}}) {
        SCOPED_TRACE(c.coordinates);
        const auto places = PeliasParser().do_parse_string(answerWith(point(c.coordinates, "{}")));
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(places[0].getPosition(), c.position);
    }
}

TEST(PeliasParser, EmptyFeaturesGiveNoPlaces) {
    TraceCapture capture;
    // The object needs no "type", and no features is an empty result, not an error.
    const auto places = PeliasParser().do_parse_string(R"({"features": []})");
    capture.finish();
    EXPECT_TRUE(places.empty());
    EXPECT_EQ(capture.messages().back(), "mPeliasDataList items: 0");
}

struct FailureCase {
    std::string name;
    std::string text;
    std::string reason;  // part of the error's text
};

// Feature numbers start at 0, so the 7 after one good feature is "feature 1". 1e400 is too big for
// a double, so the JSON reader itself rejects it and the reported reason is "not JSON".
std::vector<FailureCase> failureCases() {
    const std::string good = point("[24.9, 60.2]", R"({"label": "x"})");
    return {
        {"Empty", "", "empty"},
        {"NotJson", "<html>502 Bad Gateway</html>", "not JSON"},
        {"CutShort", R"({"features": [)", "not JSON"},
        {"Array", "[]", "array, not an object"},
        {"NoFeatures", R"({"type": "FeatureCollection"})", "no \"features\""},
        {"FeaturesNotArray", R"({"features": {}})", "not an array"},
        {"FeatureNotObject", answerWith(good + ", 7"), "feature 1 is number"},
        {"NoGeometry", answerWith(R"({"properties": {}})"), "no \"geometry\""},
        {"GeometryNull", answerWith(R"({"geometry": null, "properties": {}})"),
         "\"geometry\" is null"},
        {"NoProperties", answerWith(R"({"geometry": {"coordinates": [1, 2]}})"),
         "no \"properties\""},
        {"PropertiesArray", answerWith(point("[1, 2]", "[]")), "\"properties\" is array"},
        {"NoCoordinates", answerWith(R"({"geometry": {}, "properties": {}})"),
         "no \"coordinates\""},
        {"CoordinatesNotArray", answerWith(point("\"24.9,60.2\"", "{}")), "coordinates"},
        {"OneCoordinate", answerWith(point("[24.9]", "{}")), "coordinates"},
        {"CoordinateText", answerWith(point("[\"24.9\", 60.2]", "{}")), "coordinate 0 is string"},
        {"CoordinateNull", answerWith(point("[24.9, null]", "{}")), "coordinate 1 is null"},
        {"CoordinateOutOfRange", answerWith(point("[1e400, 60.2]", "{}")), "not JSON"},
    };
}

class PeliasParserFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PeliasParserFailure, FailsTheWholeAnswer) {
    // Every shape must fail in both interfaces. do_parse_string must throw PeliasParseError whose
    // message holds the reason; any other exception type ends the test with an error.
    // parsePeliasAnswer must report failure and give no places.
    const FailureCase& c = GetParam();
    try {
        (void)PeliasParser().do_parse_string(c.text);
        ADD_FAILURE() << "accepted";
    } catch (const PeliasParseError& error) {
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    const PeliasResult result = parsePeliasAnswer(c.text);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.places.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PeliasParserFailure, testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PeliasParser, OneBadFeatureAmongTenFailsThemAll) {
    Json answer = Json::parse(fixture("pelias-mapzen-autocomplete-Coll-2017.json"));
    ASSERT_EQ(answer["features"].size(), 10u);
    // Removing the properties of the seventh feature, index 6, must fail the answer and drop the
    // nine good places too.
    answer["features"][6].erase("properties");
    const PeliasResult result = parsePeliasAnswer(answer.dump());
    EXPECT_NE(result.error.find("feature 6 has no \"properties\""), std::string::npos)
        << result.error;
    EXPECT_TRUE(result.places.empty());
}

TEST(PeliasDataFeature, LabelAndItsTraceLine) {
    struct Case {
        const char* properties;
        const char* trace;
        std::optional<std::string> label;  // none: get_label fails
    };
    // A string label is returned as is. A missing label gives an empty string and a "default"
    // trace line. A null or numeric label throws, but the trace still records that the key was
    // found.
    for (const Case& c :
         {Case{R"({"name": "Kallio", "label": "Kallio, Helsinki"})",
               "Key found (label) => // Kallio, Helsinki //", "Kallio, Helsinki"},
          Case{R"({"name": "Kallio"})", "Key not found (label) => default //  //", ""},
          Case{R"({"label": null})", "Key found (label) => // null //", std::nullopt},
          Case{R"({"label": 7})", "Key found (label) => // 7 //", std::nullopt}}) {
        SCOPED_TRACE(c.properties);
        const PeliasDataFeature feature({24.9, 60.2}, Json::parse(c.properties));
        TraceCapture capture;
        std::optional<std::string> label;
        try {
            label = feature.get_label();
        } catch (const PeliasParseError&) {
        }
        capture.finish();
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{c.trace});
    }
}

TEST(PeliasDataFeature, GetPropertyAnswersAnyValueOrTheDefault) {
    const PeliasDataFeature withNull({1, 2}, Json::parse(R"({"label": null})"));
    // A stored null is returned as null, not replaced by the default. With no properties at all,
    // the default comes back.
    EXPECT_EQ(withNull.getProperty(Json("x")), Json(nullptr));
    const PeliasDataFeature without({1, 2}, Json::object());
    EXPECT_EQ(without.getProperty(Json(5)), Json(5));
}

TEST(PeliasDataFeature, TextFormKeepsEveryProperty) {
    const Json properties = Json::parse(R"({"id": "123", "layer": "venue", "label": "Oodi",
                                            "extra": {"nested": [1, 2]}})");
    const PeliasDataFeature feature({24.938, 60.17345}, properties);
    // The text form is "Fea: ( longitude, latitude ) // " followed by the properties dumped with
    // two-space indent and " //". Numbers are printed in their short form, e.g. 60.17345, and
    // every property, nested ones included, is kept.
    EXPECT_EQ(feature.toString(), "Fea: ( 24.938, 60.17345 ) // " + properties.dump(2) + " //");
    EXPECT_EQ(feature.getProperties(), properties);
}

}  // namespace
