#include "utils/src/utils_base.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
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

// The fast text is dump(2)'s, byte for byte; what it leaves to dump it says so.
TEST(PrettyJson, FastTextIsDumpsText) {
    std::string manyMembers = "{";
    for (int i = 0; i < 40; ++i)
        manyMembers += (i ? ",\"k" : "\"k") + std::to_string(39 - i) + "\":" + std::to_string(i);
    manyMembers += "}";
    const std::string texts[] = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "-0.0",
        "0.1",
        "1e300",
        "5e-324",
        "1e21",
        "1e-7",
        "123456789.0",
        "-9223372036854775808",
        "18446744073709551615",
        "9223372036854775808",
        "-1.5e-300",
        "3.0",
        R"("")",
        R"("\"\\\/\b\f\n\r\t\u0000\u0001\u001f\u007f")",
        "\"\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf\"",
        "{}",
        "[]",
        R"({"":{},"a":[],"b":[[[]]],"c":{"d":{"e":null}}})",
        R"([1,[2,[3,{"x":"y"}]],"z"])",
        manyMembers,
        R"({"a":1,"a":2})"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Json value = Json::parse(text);
        EXPECT_EQ(prettyJsonText(value), value.dump(2));
        EXPECT_EQ(prettyJsonText(Json{{"key \xc3\xa4\n", value}, {"list", {value, value}}}),
                  Json({{"key \xc3\xa4\n", value}, {"list", {value, value}}}).dump(2));
    }

    // Strings of any bytes: where dump refuses one (not UTF-8), the fast text leaves it to dump.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> high(0x7e, 0xff);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string bytes;
        for (int n = length(random); n > 0; --n)
            bytes += static_cast<char>(i % 2 ? high(random) : byte(random));
        const Json value = {{bytes, bytes}};
        std::optional<std::string> dumped;
        try {
            dumped = value.dump(2);
        } catch (const Json::type_error&) {
            ++refused;
        }
        ASSERT_EQ(prettyJsonText(value), dumped) << i;
    }
    EXPECT_GT(refused, 1000);

    for (const Json& left : {Json(std::numeric_limits<double>::quiet_NaN()),
                             Json(-std::numeric_limits<double>::infinity()), Json::binary({1, 2})})
        EXPECT_EQ(prettyJsonText(Json::array({1, left})), std::nullopt);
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
