#include "utils/src/utils_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <variant>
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
    // Up to 20 bytes, so that runs of eight are read at once: any bytes, high bytes, or
    // printable ASCII with now and then any byte at all.
    std::uniform_int_distribution<int> length(0, 20);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> high(0x7e, 0xff);
    std::uniform_int_distribution<int> printable(0x20, 0x7e);
    const auto mostlyPrintable = [&] {
        return byte(random) < 24 ? byte(random) : printable(random);
    };
    int refused = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string bytes;
        for (int n = length(random); n > 0; --n) {
            const int kind = i % 3;
            bytes += static_cast<char>(kind == 0   ? byte(random)
                                       : kind == 1 ? high(random)
                                                   : mostlyPrintable());
        }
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

// Same types all the way down and the same text: number_unsigned and number_integer compare
// equal in Json's ==, so == alone would not do.
void expectSameJson(const Json& actual, const Json& expected) {
    ASSERT_EQ(actual.type(), expected.type()) << expected.dump();
    if (expected.is_structured()) {
        ASSERT_EQ(actual.size(), expected.size());
        auto a = actual.begin();
        for (auto e = expected.begin(); e != expected.end(); ++a, ++e) {
            if (expected.is_object()) {
                ASSERT_EQ(a.key(), e.key());
            }
            expectSameJson(*a, *e);
        }
    } else {
        ASSERT_EQ(actual.dump(), expected.dump());
    }
}

// What parse gives, or the text of its error.
std::variant<Json, std::string> parsed(const std::function<Json()>& parse) {
    try {
        return parse();
    } catch (const Json::exception& error) {
        return std::string(error.what());
    }
}

void expectParsedAlike(const std::string& text) {
    const auto quick = parsed([&] {
        std::optional<Json> value = parseWellFormedJson(text, kMaxJsonNesting);
        return value ? std::move(*value) : Json::parse(text);
    });
    const auto reference = parsed([&] { return Json::parse(text); });
    ASSERT_EQ(quick.index(), reference.index()) << text;
    if (reference.index() == 0)
        expectSameJson(std::get<Json>(quick), std::get<Json>(reference));
    else
        EXPECT_EQ(std::get<std::string>(quick), std::get<std::string>(reference));
}

TEST(QuickParse, LeavesDeeperNestingToParse) {
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        const auto nested = [&](int levels) {
            std::string text;
            for (int i = 0; i < levels; ++i)
                text += open == '[' ? "[" : R"({"k":)";
            text += "1";
            return text + std::string(static_cast<std::size_t>(levels), close);
        };
        EXPECT_EQ(parseWellFormedJson(nested(3), 3), Json::parse(nested(3)));
        EXPECT_EQ(parseWellFormedJson(nested(4), 3), std::nullopt);
        EXPECT_EQ(parseWellFormedJson(nested(kMaxJsonNesting + 1), kMaxJsonNesting), std::nullopt);
    }
}

TEST(QuickParse, GivesWhatParseGives) {
    const std::string texts[] = {
        "0", "-0", "-0.0", "1", "-1", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1.5", "1e2", "1E+2", "-1e-2", "5e-324",
        "1e-400", "1e400", "0.1e1", "123456789012345678901234567890", " \t\r\n1 \n", "true",
        "false", "null", R"("")", R"("a\"b\\c\/d\be\ff\ng\rh\ti")",
        R"("\u0000\u001f\u00e4\u20AC\ud83d\ude00")", "\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\"",
        R"({"a":1,"b":[true,false,null],"c":{"d":{}},"e":[]})", R"({"a":1,"a":2,"b":3,"a":4})",
        R"([{"x":[1,[2,[3]]]},"y"])",
        // Each of these is an error, or leaves the fast path.
        "", " ", "01", "-", "1.", ".5", "1e", "+1", "tru", "nul", "[1,]", "{\"a\":1,}", "[1 2]",
        "{\"a\" 1}", "{1:2}", "\"abc", "\"a\x01\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"",
        "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xff\"", "\"\xc0\x80\"", "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"", "\xef\xbb\xbf{\"bom\":1}", "1 2", "[", "{", "}", "NaN", "Infinity",
        std::string("[1,\0 2]", 7)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        expectParsedAlike(text);
    }
    std::string manyMembers = "{";
    for (int i = 0; i < 60; ++i)
        manyMembers += "\"k" + std::to_string(i % 40) + "\":" + std::to_string(i) + ",";
    manyMembers.back() = '}';
    expectParsedAlike(manyMembers);
}

// Texts near a feed, broken at random places: the quick parse agrees with parse on every one.
TEST(QuickParse, AgreesWithParseOnDamagedTexts) {
    const std::string feed =
        R"({"stations": {"Porvoo \u00e4": {"location": [25.54916, 60.30373], "Air temperature": )"
        R"({"value": -3.3, "units": "degC"}, "Pressure": {"value": "NaN", "units": "hPa"}}}, )"
        R"("cameras": [{"type": "Feature", "id": "C01502", "geometry": {"type": "Point", )"
        R"("coordinates": [25.616391299785636, 60.39023804760148, 0.0]}, "properties": )"
        R"({"id": "C01502", "name": "vt7_Porvoo", "presets": [{"id": "C0150201"}], "n": 12}}]})";
    const std::string pieces[] = {"",  "\"", "\\", "\\u00", "\\ud83d", ",", ":", "{",   "}",
                                  "[", "]",  "-",  "0",     "e",       ".", " ", "\xc3"};
    std::mt19937 random(4321);
    for (int i = 0; i < 4000; ++i) {
        std::string text = feed;
        for (int edits = 1 + i % 3; edits > 0; --edits) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            const auto cut = std::uniform_int_distribution<std::size_t>(0, 2)(random);
            const std::string& piece = pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - 1)(random)];
            text = text.substr(0, at) + piece + text.substr(std::min(text.size(), at + cut));
        }
        SCOPED_TRACE(text);
        expectParsedAlike(text);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The members' texts are cut from the whole text; each must be exactly what rendering the
// member alone gives, whether it was moved out of the value or not.
TEST(PrettyJson, MemberTextsCutFromTheWholeText) {
    Json answer = Json::parse(R"({
        "stations": {"A": {"location": [25.5, 60.25], "t": {"value": -1.5, "units": "degC"}},
                     "B": {"location": [26, 61], "note": "line\nbreak \"q\""}},
        "cameras": [{"id": "C1", "presets": [{"id": "C101"}, []], "e": {}},
                    [[1, [2, {"x": [3]}]]]],
        "empty": {}, "list": [], "text": "{\"a\": 1}", "number": 1.25})");
    PrettyJsonText text;
    EXPECT_EQ(text.render(answer), do_pretty_json_from_object(answer));
    for (const auto& [key, member] : answer.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(text.of(member), do_pretty_json_from_object(member));
    }
    const Json moved = std::move(answer["stations"]);
    EXPECT_EQ(text.of(moved), do_pretty_json_from_object(moved));
    // Values that are not the members themselves are rendered on their own.
    const Json equal = Json::parse(R"({"A": 1})");
    EXPECT_EQ(text.of(equal), do_pretty_json_from_object(equal));
    EXPECT_EQ(text.of(answer["cameras"][0]), do_pretty_json_from_object(answer["cameras"][0]));
    // The next, shorter answer keeps nothing of the first in the reused buffers.
    const Json next = Json::parse(R"({"cameras": [{"id": "C2"}]})");
    EXPECT_EQ(text.render(next), do_pretty_json_from_object(next));
    EXPECT_EQ(text.of(next["cameras"]), do_pretty_json_from_object(next["cameras"]));
}

TEST(PrettyJson, StationTextsCutWithoutTheLocationTheyLost) {
    Json answer = Json::parse(R"({
        "stations": {"first": {"location": [25.5, 60.25], "t": {"value": -1.5, "units": "degC"}},
                     "middle": {"a": 1, "location": [1, 2], "b": {"c": [3, "\n"]}},
                     "last": {"a": [1], "b": {}, "location": {"x": [1, {"y": 2}]}},
                     "only": {"location": [1, 2]},
                     "none": {"a": 1, "locations": 2}},
        "cameras": [{"id": "C1"}, {"id": "C2", "presets": [{"id": "C201"}]}]})");
    PrettyJsonText text;
    (void)text.render(answer);
    // The cameras first: the texts are found in any order.
    for (const Json& camera : answer["cameras"])
        EXPECT_EQ(text.of(camera), do_pretty_json_from_object(camera));
    for (const char* name : {"first", "middle", "last", "only", "none"}) {
        SCOPED_TRACE(name);
        Json station = std::move(answer["stations"][name]);
        station.erase("location");
        const std::optional<std::string_view> cut = text.cut(station, "location");
        if (station.empty() || station.contains("locations"))
            EXPECT_EQ(cut, std::nullopt);
        else
            EXPECT_EQ(cut, do_pretty_json_from_object(station));
    }
    // Deeper than the stations, values are rendered on their own.
    const Json& presets = answer["cameras"][1]["presets"];
    EXPECT_EQ(text.cut(presets), std::nullopt);
    EXPECT_EQ(text.of(presets), do_pretty_json_from_object(presets));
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
