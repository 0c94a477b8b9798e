/*
 * Tests the JSON helpers of utils_base. They cover two-space pretty printing and its fast path,
 * the quick parser against Json::parse, and PrettyJsonText, whose member texts are cut from one
 * rendered text. They also cover the traced dump and read functions and the nesting limit. Tests
 * that check tracing wrap the call in a TraceCapture and call finish before asserting, so failures
 * print to the real standard output. They then compare the captured caller descriptions and
 * messages.
 */
#include "utils/src/utils_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Empty containers stay on one line, 1.0 keeps its decimal, members keep their order (z before a),
// and the quote and newline are escaped.
TEST(PrettyJson, TwoSpaceIndent) {
    EXPECT_EQ(do_pretty_json_from_object(Json::object()), "{}");
    EXPECT_EQ(do_pretty_json_from_object(Json::array()), "[]");
    EXPECT_EQ(do_pretty_json_from_object(Json::parse(R"({"a": [1]})")),
              "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_EQ(do_pretty_json_from_object(Json::parse(R"({"z": 1.0, "a": "q\"\n"})")),
              "{\n  \"z\": 1.0,\n  \"a\": \"q\\\"\\n\"\n}");
}

// A NaN anywhere inside, or an infinity at the top, gives std::domain_error. The string that dump
// refuses gives Json's own type_error.
TEST(PrettyJson, ValueWithoutJsonFormIsAnError) {
    Json value = {{"ok", 1}, {"bad", {1.0, std::numeric_limits<double>::quiet_NaN()}}};
    EXPECT_THROW((void)do_pretty_json_from_object(value), std::domain_error);
    EXPECT_THROW((void)do_pretty_json_from_object(std::numeric_limits<double>::infinity()),
                 std::domain_error);
    EXPECT_THROW((void)do_pretty_json_from_object(Json(std::string("\xff"))), Json::type_error);
}

// The fast text is dump(2)'s, byte for byte; what it leaves to dump it says so.
TEST(PrettyJson, FastTextIsDumpsText) {
    // Keys run from k39 down to k0, so member order is kept rather than sorted.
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
        // Byte for byte the same as dump(2): alone, and also as a member value and inside an array
        // under a key with non-ASCII text and a newline.
        EXPECT_EQ(prettyJsonText(value), value.dump(2));
        EXPECT_EQ(prettyJsonText(Json{{"key \xc3\xa4\n", value}, {"list", {value, value}}}),
                  Json({{"key \xc3\xa4\n", value}, {"list", {value, value}}}).dump(2));
    }

    // Strings of any bytes: where dump refuses one (not UTF-8), the fast text leaves it to dump.
    std::mt19937 random(1234);
    // Up to 20 bytes, so that runs of eight are read at once: any bytes, high bytes, or
    // printable ASCII with now and then any byte at all.
    std::uniform_int_distribution<int> length(0, 20);
    // high overlaps printable at 0x7e. In mostlyPrintable about one byte in eleven (24 in 256) is
    // arbitrary.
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
            // i % 3 picks the kind, so each third of the strings uses one of the three
            // distributions.
            const int kind = i % 3;
            bytes += static_cast<char>(kind == 0   ? byte(random)
                                       : kind == 1 ? high(random)
                                                   : mostlyPrintable());
        }
        const Json value = {{bytes, bytes}};
        // dumped stays nullopt when dump throws, and prettyJsonText must then give nullopt too.
        std::optional<std::string> dumped;
        try {
            dumped = value.dump(2);
        } catch (const Json::type_error&) {
            ++refused;
        }
        ASSERT_EQ(prettyJsonText(value), dumped) << i;
    }
    // More than 1000 refusals in 30000 strings show that the refusing path was really exercised.
    EXPECT_GT(refused, 1000);

    // NaN, minus infinity and binary values make prettyJsonText give nullopt, even behind a valid
    // first element.
    for (const Json& left : {Json(std::numeric_limits<double>::quiet_NaN()),
                             Json(-std::numeric_limits<double>::infinity()), Json::binary({1, 2})})
        EXPECT_EQ(prettyJsonText(Json::array({1, left})), std::nullopt);
}

// Same types all the way down and the same text: number_unsigned and number_integer compare
// equal in Json's ==, so == alone would not do.
void expectSameJson(const Json& actual, const Json& expected) {
    // Exact type first, with the expected dump in the message to show where it differs.
    ASSERT_EQ(actual.type(), expected.type()) << expected.dump();
    if (expected.is_structured()) {
        ASSERT_EQ(actual.size(), expected.size());
        auto a = actual.begin();
        // a advances with e; the size check above keeps it inside actual.
        for (auto e = expected.begin(); e != expected.end(); ++a, ++e) {
            if (expected.is_object()) {
                ASSERT_EQ(a.key(), e.key());
            }
            expectSameJson(*a, *e);
        }
    } else {
        // Text comparison separates values that == would call equal, such as -0.0 and 0.0.
        ASSERT_EQ(actual.dump(), expected.dump());
    }
}

// What parse gives, or the text of its error.
std::variant<Json, std::string> parsed(const std::function<Json()>& parse) {
    try {
        // Only Json's exceptions become error text; any other exception still fails the test.
        return parse();
    } catch (const Json::exception& error) {
        return std::string(error.what());
    }
}

void expectParsedAlike(const std::string& text) {
    const auto quick = parsed([&] {
        // On nullopt Json::parse takes over, so declining is never a difference, only a different
        // result is.
        std::optional<Json> value = parseWellFormedJson(text, kMaxJsonNesting);
        return value ? std::move(*value) : Json::parse(text);
    });
    const auto reference = parsed([&] { return Json::parse(text); });
    // Both must succeed or both fail; index 0 is the Json alternative.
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
        // The limit itself is accepted; one level deeper the quick parser declines rather than
        // throwing.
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
    // Keys k0 to k19 come twice (k0 with 0, then with 40), and the trailing comma becomes the
    // closing brace.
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
    // Inserted fragments that split tokens: quotes, backslashes, cut escapes, brackets, number
    // characters, a space and a raw byte.
    const std::string pieces[] = {"",  "\"", "\\", "\\u00", "\\ud83d", ",", ":", "{",   "}",
                                  "[", "]",  "-",  "0",     "e",       ".", " ", "\xc3"};
    // Fixed seed, so the same 4000 texts are made on every run.
    std::mt19937 random(4321);
    for (int i = 0; i < 4000; ++i) {
        std::string text = feed;
        for (int edits = 1 + i % 3; edits > 0; --edits) {
            // at can be the size, so a piece can be appended. cut deletes up to 2 characters, and
            // min keeps the second substr within the text.
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            const auto cut = std::uniform_int_distribution<std::size_t>(0, 2)(random);
            const std::string& piece = pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - 1)(random)];
            text = text.substr(0, at) + piece + text.substr(std::min(text.size(), at + cut));
        }
        SCOPED_TRACE(text);
        expectParsedAlike(text);
        // One fatal failure is enough; the rest of the loop is skipped.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The members' texts are cut from the whole text; each must be exactly what rendering the
// member alone gives.
TEST(PrettyJson, MemberTextsCutFromTheWholeText) {
    // Holds structured and scalar members, empty containers, escapes, and a string that looks like
    // JSON.
    const Json answer = Json::parse(R"({
        "stations": {"A": {"location": [25.5, 60.25], "t": {"value": -1.5, "units": "degC"}},
                     "B": {"location": [26, 61], "note": "line\nbreak \"q\""}},
        "cameras": [{"id": "C1", "presets": [{"id": "C101"}, []], "e": {}},
                    [[1, [2, {"x": [3]}]]], 7, "s"],
        "empty": {}, "list": [], "text": "{\"a\": 1}", "number": 1.25})");
    PrettyJsonText text;
    // render gives the same whole text as do_pretty_json_from_object.
    EXPECT_EQ(text.render(answer), do_pretty_json_from_object(answer));
    for (const auto& [key, member] : answer.items()) {
        SCOPED_TRACE(key);
        // take gives the member's value, its own text if it is an object or array (otherwise ""),
        // and one text per inner member.
        const std::optional<PrettyPart> part = text.take(key);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->value, member);
        EXPECT_EQ(part->text, member.is_structured() ? do_pretty_json_from_object(member) : "");
        // Inner members that are objects or arrays have their texts; the others none.
        ASSERT_EQ(part->memberTexts.size(), member.is_structured() ? member.size() : 0u);
        std::size_t position = 0;
        // A scalar member is iterated as an empty array, so it checks nothing.
        for (const Json& inner : member.is_structured() ? member : Json::array()) {
            EXPECT_EQ(part->memberTexts[position++],
                      inner.is_structured() ? do_pretty_json_from_object(inner) : "");
        }
        // After take, the member's place in the rendered value holds null.
        EXPECT_TRUE(text.value()[key].is_null());
    }
    EXPECT_EQ(text.take("missing"), std::nullopt);
    // The next, shorter answer keeps nothing of the first in the reused buffers.
    const Json next = Json::parse(R"({"cameras": [{"id": "C2"}]})");
    // A second render reuses the same object. A shorter answer must not bring back texts from the
    // first.
    EXPECT_EQ(text.render(next), do_pretty_json_from_object(next));
    const std::optional<PrettyPart> cameras = text.take("cameras");
    ASSERT_TRUE(cameras.has_value());
    EXPECT_EQ(cameras->text, do_pretty_json_from_object(next["cameras"]));
    EXPECT_EQ(cameras->memberTexts,
              std::vector<std::string>{do_pretty_json_from_object(next["cameras"][0])});
    // A value that is not an object has no members to take.
    (void)text.render(Json::array({Json::object()}));
    // An array value has no keys, so take finds nothing.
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
    // With "location", each station's text is cut as if its location member were erased. The
    // stations text itself still holds every location.
    const std::optional<PrettyPart> stations = text.take("stations", "location");
    ASSERT_TRUE(stations.has_value());
    EXPECT_EQ(stations->text, do_pretty_json_from_object(answer["stations"]));
    // Six stations, so one cut text each, including the array station, which gets "".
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
    // The answer lives in an optional, so the same storage can hold another one later.
    std::optional<Json> slot(answerOf(-1.5, "C1"));
    (void)text.render(std::move(*slot));
    const std::optional<PrettyPart> first = text.take("stations", "location");
    ASSERT_TRUE(first.has_value());
    // Station A without its location keeps only "t".
    EXPECT_EQ(first->memberTexts[0], "{\n  \"t\": -1.5\n}");
    // What is left in the taken member's place is null, and no text is cut for it again.
    const std::optional<PrettyPart> again = text.take("stations", "location");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->value.is_null());
    EXPECT_EQ(again->text, "");
    EXPECT_TRUE(again->memberTexts.empty());
    // Ends the work on the first answer before its storage is freed.
    text.done();
    // Freed, and another answer made in the very same place, with the same members.
    const Json* place = &*slot;
    slot.reset();
    slot.emplace(answerOf(3.25, "C9"));
    // The new answer has the same address, shape and first keys as the old one. Its texts must
    // still show 3.25 and C9.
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
    // Writes one trace line that names the caller of dump_pretty_json_from_object.
    dump_pretty_json_from_object("pair", Json::parse(R"({"a": 1})"));
    // The line of the dump call just above; the caller description must name it.
    const int line = __LINE__ - 1;
    capture.finish();
    ASSERT_EQ(capture.callers().size(), 1u);
    // The description holds the test file's path, that line, a column, and the function gtest
    // makes for this test's body.
    EXPECT_TRUE(std::regex_match(
        capture.callers()[0],
        std::regex("tests/utils/utils_base_test.cpp " + std::to_string(line) +
                   R"(:\d+ in PrettyJson_DumpNamesTheCallerOfTheDump_Test\.TestBody)")))
        << capture.callers()[0];
    // The pretty text spans several lines, and messages joins them back with "\n" into one
    // message.
    EXPECT_EQ(capture.messages(), Messages{"Json of pair: // {\n  \"a\": 1\n} //"});
}

TEST(ReadJson, EmptyTextIsAnEmptyObject) {
    // Both readers turn empty text into an empty object and trace "Json empty.".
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
    // Python literals are repaired before parsing. The trace shows the repaired text, then the
    // value's type.
    const Json value = get_json_object_from_string("{'a': True, 'b': False, 'c': None}");
    capture.finish();
    EXPECT_EQ(value, Json::parse(R"({"a": true, "b": false, "c": null})"));
    EXPECT_EQ(
        capture.messages(),
        (Messages{R"(paramJsonString: {"a": true, "b": false, "c": null})", "Json type: object"}));
}

TEST(ReadJson, AnyValueNotOnlyObjects) {
    TraceCapture capture;
    // The raw reader keeps the array and its integers. The repairing reader turns "None" into
    // null.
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
    // The raw reader does not repair, so Python quotes fail to parse. The repair leaves the
    // trailing comma, so that text fails too. In each case the param line is traced and no type
    // line follows.
    EXPECT_THROW((void)get_json_object_from_string_raw("{'a': True}"), Json::parse_error);
    EXPECT_THROW((void)get_json_object_from_string("{'a': 'x',}"), Json::parse_error);
    capture.finish();
    EXPECT_EQ(capture.messages(),
              (Messages{"paramJsonString: {'a': True}", R"(paramJsonString: {"a": "x",})"}));
}

TEST(ReadJson, IntegersAndDoublesStayApart) {
    TraceCapture capture;
    // 60 stays an integer, while 60.0 and 6e1 are both floats.
    const Json value = get_json_object_from_string_raw(R"({"i": 60, "d": 60.0, "e": 6e1})");
    capture.finish();
    EXPECT_TRUE(value["i"].is_number_integer());
    EXPECT_TRUE(value["d"].is_number_float());
    EXPECT_TRUE(value["e"].is_number_float());
}

// Deeply nested input must fail cleanly, not exhaust the stack of the printers.
TEST(ReadJson, RejectsNestingBeyondLimit) {
    // 100000 levels give JsonNestingError, and exactly kMaxJsonNesting levels still parse.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW((void)parseJsonText(deep), JsonNestingError);
    // The string holds 1000 brackets and an escaped quote, which must not be taken for the end of
    // the string.
    const std::string limit = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
    EXPECT_NO_THROW((void)parseJsonText(limit));
    // Brackets inside strings do not count.
    EXPECT_NO_THROW((void)parseJsonText("[\"" + std::string(1000, '[') + "\\\"\"]"));
}

}  // namespace
