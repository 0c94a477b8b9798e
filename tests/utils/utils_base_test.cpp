#include "utils/src/utils_base.h"

#include <gtest/gtest.h>

#include <limits>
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
