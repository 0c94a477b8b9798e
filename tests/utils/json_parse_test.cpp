/*
 * Checks that parseWellFormedJson, the quick parser, either gives exactly what Json::parse gives
 * or declines with nullopt. The caller then falls back to Json::parse. expectParsedAlike runs both
 * paths through parsed, which turns a Json::exception into its message. It then compares the two
 * values type by type with expectSameJson, or the two error texts. The inputs are hand-picked edge
 * texts, objects with repeated keys, nesting at and past the limit, and thousands of randomly
 * damaged copies of a feed-like text.
 */
#include "utils/src/json/json_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>

#include "utils/src/utils_base.h"

namespace {

// Same types all the way down and the same text: number_unsigned and number_integer compare
// equal in Json's ==, so == alone would not do.
void expectSameJson(const Json& actual, const Json& expected) {
    // Types must match exactly; the dump in the failure message shows which value differed.
    ASSERT_EQ(actual.type(), expected.type()) << expected.dump();
    if (expected.is_structured()) {
        ASSERT_EQ(actual.size(), expected.size());
        auto a = actual.begin();
        // Sizes were checked to be equal, so a, stepping with e, never runs past actual's end.
        for (auto e = expected.begin(); e != expected.end(); ++a, ++e) {
            if (expected.is_object()) {
                // Keys are compared in order, so member order and repeated keys both count.
                ASSERT_EQ(a.key(), e.key());
            }
            expectSameJson(*a, *e);
        }
    } else {
        // Scalars are compared by their text, which tells -0.0 from 0.0 where == would not.
        ASSERT_EQ(actual.dump(), expected.dump());
    }
}

// What parse gives, or the text of its error.
std::variant<Json, std::string> parsed(const std::function<Json()>& parse) {
    try {
        // Other exception types are not caught, so they propagate and fail the test.
        return parse();
    } catch (const Json::exception& error) {
        return std::string(error.what());
    }
}

void expectParsedAlike(const std::string& text) {
    const auto quick = parsed([&] {
        // nullopt means the quick parser declined. Json::parse then produces the value, or the
        // error that must match the reference.
        std::optional<Json> value = parseWellFormedJson(text, kMaxJsonNesting);
        return value ? std::move(*value) : Json::parse(text);
    });
    const auto reference = parsed([&] { return Json::parse(text); });
    // Both succeeded or both failed; index 0 holds a Json.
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
        // Nesting equal to the limit still parses (3 levels, limit 3). One level more gives
        // nullopt rather than an error.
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
    // 60 members over 40 keys: k0 to k19 appear twice, for example k0 with 0 and again with 40.
    // The last comma is then overwritten by the closing brace.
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
    // Fragments that break the text mid-token: an empty insert, quotes, backslashes, partial
    // escapes, punctuation, number characters and a single raw byte.
    const std::string pieces[] = {"",  "\"", "\\", "\\u00", "\\ud83d", ",", ":", "{",   "}",
                                  "[", "]",  "-",  "0",     "e",       ".", " ", "\xc3"};
    // The fixed seed makes every damaged text the same on each run, so a failure can be
    // reproduced.
    std::mt19937 random(4321);
    for (int i = 0; i < 4000; ++i) {
        std::string text = feed;
        // Texts get 1, 2 or 3 edits in turn.
        for (int edits = 1 + i % 3; edits > 0; --edits) {
            // at may equal the size, so a piece can be appended at the end. cut removes 0 to 2
            // characters after it, and min keeps substr in range.
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            const auto cut = std::uniform_int_distribution<std::size_t>(0, 2)(random);
            const std::string& piece = pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - 1)(random)];
            text = text.substr(0, at) + piece + text.substr(std::min(text.size(), at + cut));
        }
        SCOPED_TRACE(text);
        expectParsedAlike(text);
        // Stops at the first fatal failure instead of reporting up to 4000.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace
