#include "utils/src/utils_base.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

TEST(PrettyJson, TwoSpaceIndent) {
    EXPECT_EQ(do_pretty_json_from_object(Json::object()), "{}");
    EXPECT_EQ(do_pretty_json_from_object(Json::array()), "[]");
    EXPECT_EQ(do_pretty_json_from_object(Json::parse(R"({"a": [1]})")),
              "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_EQ(do_pretty_json_from_object(Json::parse(R"({"z": 1.0, "a": "q\"\n"})")),
              "{\n  \"z\": 1.0,\n  \"a\": \"q\\\"\\n\"\n}");
}

TEST(PrettyJson, ValueWithoutJsonFormIsAnError) {
    Json value = {{"ok", 1}, {"bad", {1.0, std::numeric_limits<double>::quiet_NaN()}}};
    EXPECT_THROW((void)do_pretty_json_from_object(value), std::domain_error);
    EXPECT_THROW((void)do_pretty_json_from_object(std::numeric_limits<double>::infinity()),
                 std::domain_error);
    EXPECT_THROW((void)do_pretty_json_from_object(Json(std::string("\xff"))), Json::type_error);
}

// The members' texts are cut from the whole text; each must be exactly what rendering the
// member alone gives.
TEST(PrettyJson, MemberTextsCutFromTheWholeText) {
    const Json answer = Json::parse(R"({
        "stations": {"A": {"location": [25.5, 60.25], "t": {"value": -1.5, "units": "degC"}},
                     "B": {"location": [26, 61], "note": "line\nbreak \"q\""}},
        "cameras": [{"id": "C1", "presets": [{"id": "C101"}, []], "e": {}},
                    [[1, [2, {"x": [3]}]]], 7, "s"],
        "empty": {}, "list": [], "text": "{\"a\": 1}", "number": 1.25})");
    PrettyJsonText text;
    EXPECT_EQ(text.render(answer), do_pretty_json_from_object(answer));
    for (const auto& [key, member] : answer.items()) {
        SCOPED_TRACE(key);
        const std::optional<PrettyPart> part = text.take(key);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->value, member);
        EXPECT_EQ(part->text, member.is_structured() ? do_pretty_json_from_object(member) : "");
        // Inner members that are objects or arrays have their texts; the others none.
        ASSERT_EQ(part->memberTexts.size(), member.is_structured() ? member.size() : 0u);
        std::size_t position = 0;
        for (const Json& inner : member.is_structured() ? member : Json::array()) {
            EXPECT_EQ(part->memberTexts[position++],
                      inner.is_structured() ? do_pretty_json_from_object(inner) : "");
        }
        EXPECT_TRUE(text.value()[key].is_null());
    }
    EXPECT_EQ(text.take("missing"), std::nullopt);
    // The next, shorter answer keeps nothing of the first in the reused buffers.
    const Json next = Json::parse(R"({"cameras": [{"id": "C2"}]})");
    EXPECT_EQ(text.render(next), do_pretty_json_from_object(next));
    const std::optional<PrettyPart> cameras = text.take("cameras");
    ASSERT_TRUE(cameras.has_value());
    EXPECT_EQ(cameras->text, do_pretty_json_from_object(next["cameras"]));
    EXPECT_EQ(cameras->memberTexts,
              std::vector<std::string>{do_pretty_json_from_object(next["cameras"][0])});
    // A value that is not an object has no members to take.
    (void)text.render(Json::array({Json::object()}));
    EXPECT_EQ(text.take("0"), std::nullopt);
}

TEST(PrettyJson, StationTextsCutWithoutTheLocationTheyLost) {
    const Json answer = Json::parse(R"({
        "stations": {"first": {"location": [25.5, 60.25], "t": {"value": -1.5, "units": "degC"}},
                     "middle": {"a": 1, "location": [1, 2], "b": {"c": [3, "\n"]}},
                     "last": {"a": [1], "b": {}, "location": {"x": [1, {"y": 2}]}},
                     "only": {"location": [1, 2]},
                     "none": {"a": 1, "locations": 2},
                     "list": [{"location": 1}]},
        "cameras": [{"id": "C1"}, {"id": "C2", "presets": [{"id": "C201"}]}]})");
    PrettyJsonText text;
    (void)text.render(answer);
    // The cameras first: the members are taken in any order.
    const std::optional<PrettyPart> cameras = text.take("cameras");
    ASSERT_TRUE(cameras.has_value());
    ASSERT_EQ(cameras->memberTexts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(cameras->memberTexts[i], do_pretty_json_from_object(answer["cameras"][i]));
    const std::optional<PrettyPart> stations = text.take("stations", "location");
    ASSERT_TRUE(stations.has_value());
    EXPECT_EQ(stations->text, do_pretty_json_from_object(answer["stations"]));
    ASSERT_EQ(stations->memberTexts.size(), 6u);
    std::size_t position = 0;
    for (const auto& [name, original] : answer["stations"].items()) {
        SCOPED_TRACE(name);
        Json station = original;
        if (station.is_object())
            station.erase("location");
        const std::string& cut = stations->memberTexts[position++];
        // No text where the cut cannot be made: no such member, or nothing left but braces.
        if (!original.is_object() || station.empty() || station.contains("locations"))
            EXPECT_EQ(cut, "");
        else
            EXPECT_EQ(cut, do_pretty_json_from_object(station));
    }
}

// A text is cut only for the value it was made from. Another value made where a freed one was,
// of the same shape and first keys, gets its own text; so does what is left where a member was
// taken.
TEST(PrettyJson, TextIsNeverServedForAnotherValue) {
    const auto answerOf = [](double temperature, const char* camera) {
        return Json{{"stations", {{"A", {{"location", {25.5, 60.25}}, {"t", temperature}}}}},
                    {"cameras", {{{"id", camera}}}}};
    };
    PrettyJsonText text;
    std::optional<Json> slot(answerOf(-1.5, "C1"));
    (void)text.render(std::move(*slot));
    const std::optional<PrettyPart> first = text.take("stations", "location");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->memberTexts[0], "{\n  \"t\": -1.5\n}");
    // What is left in the taken member's place is null, and no text is cut for it again.
    const std::optional<PrettyPart> again = text.take("stations", "location");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->value.is_null());
    EXPECT_EQ(again->text, "");
    EXPECT_TRUE(again->memberTexts.empty());
    text.done();
    // Freed, and another answer made in the very same place, with the same members.
    const Json* place = &*slot;
    slot.reset();
    slot.emplace(answerOf(3.25, "C9"));
    ASSERT_EQ(&*slot, place);
    (void)text.render(*slot);
    const std::optional<PrettyPart> stations = text.take("stations", "location");
    const std::optional<PrettyPart> cameras = text.take("cameras");
    ASSERT_TRUE(stations.has_value() && cameras.has_value());
    EXPECT_EQ(stations->memberTexts[0], "{\n  \"t\": 3.25\n}");
    EXPECT_EQ(cameras->memberTexts[0], do_pretty_json_from_object(Json{{"id", "C9"}}));
}

TEST(PrettyJson, DumpNamesTheCallerOfTheDump) {
    TraceCapture capture;
    dump_pretty_json_from_object("pair", Json::parse(R"({"a": 1})"));
    const int line = __LINE__ - 1;
    capture.finish();
    ASSERT_EQ(capture.callers().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        capture.callers()[0],
        std::regex("tests/utils/utils_base_test.cpp " + std::to_string(line) +
                   R"(:\d+ in PrettyJson_DumpNamesTheCallerOfTheDump_Test\.TestBody)")))
        << capture.callers()[0];
    EXPECT_EQ(capture.messages(), Messages{"Json of pair: // {\n  \"a\": 1\n} //"});
}

TEST(ReadJson, EmptyTextIsAnEmptyObject) {
    for (auto read : {&get_json_object_from_string, &get_json_object_from_string_raw}) {
        TraceCapture capture;
        const Json value = read("");
        capture.finish();
        EXPECT_EQ(value, Json::object());
        EXPECT_EQ(capture.messages(), Messages{"Json empty."});
    }
}

TEST(ReadJson, RepairedReadingTracesRepairedText) {
    TraceCapture capture;
    const Json value = get_json_object_from_string("{'a': True, 'b': False, 'c': None}");
    capture.finish();
    EXPECT_EQ(value, Json::parse(R"({"a": true, "b": false, "c": null})"));
    EXPECT_EQ(
        capture.messages(),
        (Messages{R"(paramJsonString: {"a": true, "b": false, "c": null})", "Json type: object"}));
}

TEST(ReadJson, AnyValueNotOnlyObjects) {
    TraceCapture capture;
    const Json array = get_json_object_from_string_raw("[1, 2]");
    const Json null = get_json_object_from_string("None");
    capture.finish();
    EXPECT_EQ(array, Json::parse("[1, 2]"));
    EXPECT_TRUE(array[0].is_number_integer());
    EXPECT_TRUE(null.is_null());
    EXPECT_EQ(capture.messages(), (Messages{"paramJsonString: [1, 2]", "Json type: array",
                                            "paramJsonString: null", "Json type: null"}));
}

TEST(ReadJson, ParseErrorReachesCallerAfterParamLine) {
    TraceCapture capture;
    EXPECT_THROW((void)get_json_object_from_string_raw("{'a': True}"), Json::parse_error);
    EXPECT_THROW((void)get_json_object_from_string("{'a': 'x',}"), Json::parse_error);
    capture.finish();
    EXPECT_EQ(capture.messages(),
              (Messages{"paramJsonString: {'a': True}", R"(paramJsonString: {"a": "x",})"}));
}

TEST(ReadJson, IntegersAndDoublesStayApart) {
    TraceCapture capture;
    const Json value = get_json_object_from_string_raw(R"({"i": 60, "d": 60.0, "e": 6e1})");
    capture.finish();
    EXPECT_TRUE(value["i"].is_number_integer());
    EXPECT_TRUE(value["d"].is_number_float());
    EXPECT_TRUE(value["e"].is_number_float());
}

// Deeply nested input must fail cleanly, not exhaust the stack of the printers.
TEST(ReadJson, RejectsNestingBeyondLimit) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW((void)parseJsonText(deep), JsonNestingError);
    const std::string limit = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
    EXPECT_NO_THROW((void)parseJsonText(limit));
    // Brackets inside strings do not count.
    EXPECT_NO_THROW((void)parseJsonText("[\"" + std::string(1000, '[') + "\\\"\"]"));
}

}  // namespace
