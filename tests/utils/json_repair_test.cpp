#include "utils/src/json/json_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/src/json/json_text.h"

namespace {

struct RepairCase {
    std::string name;
    std::string input;
    std::string expected;
};

std::vector<RepairCase> repairCases() {
    return {
        // What the plain replace-all repair already got right stays the same.
        {"Booleans", "{'a': True, 'b': False}", R"({"a": true, "b": false})"},
        {"AlreadyJson", R"({"a": [1, 2.5e3, "x"]})", R"({"a": [1, 2.5e3, "x"]})"},
        {"SingleQuotedNested", "{'s': {'location': [25.5, 60.1], 'x': 'y'}}",
         R"({"s": {"location": [25.5, 60.1], "x": "y"}})"},
        {"Empty", "", ""},
        // None is a null member instead of a hole.
        {"NoneMember", "{'a': None}", R"({"a": null})"},
        {"NoneAlone", "None", "null"},
        // Text inside strings is never touched.
        {"ApostropheInDoubleQuoted", R"({'n': "O'Brien", 'd': 'TrueNorth'})",
         R"({"n": "O'Brien", "d": "TrueNorth"})"},
        {"WordsInsideStrings", R"({"k": "None True False nan"})",
         R"({"k": "None True False nan"})"},
        {"EscapedApostrophe", R"({'n': 'O\'Brien'})", R"({"n": "O'Brien"})"},
        {"DoubleQuoteInSingleQuoted", R"({'q': 'say "hi"'})", R"({"q": "say \"hi\""})"},
        {"HexEscape", R"({'c': '\x00\xe4'})", R"({"c": "\u0000\u00e4"})"},
        {"OtherEscapesStay", R"({'p': 'a\\b\n\u00e4'})", R"({"p": "a\\b\n\u00e4"})"},
        {"EscapedQuoteInDoubleQuoted", R"({"a": "x\"'y"})", R"({"a": "x\"'y"})"},
        // A missing float is the text "NaN".
        {"PythonNan", "{'value': nan, 'units': 'hPa'}", R"({"value": "NaN", "units": "hPa"})"},
        {"JsonModuleNaN", R"({"value": NaN})", R"({"value": "NaN"})"},
        // Only whole words: a bare word that merely starts with a keyword is left alone.
        {"WordPrefix", "[TrueNorth, Nonesuch]", "[TrueNorth, Nonesuch]"},
        {"ExponentNotAWord", "[1e5, 2E-3]", "[1e5, 2E-3]"},
        {"UnterminatedSingleQuoted", "{'a': 'open", R"({"a": "open)"},
    };
}

class PrepareJsonString : public testing::TestWithParam<RepairCase> {};

TEST_P(PrepareJsonString, RepairsPythonLiterals) {
    EXPECT_EQ(prepare_json_string(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, PrepareJsonString, testing::ValuesIn(repairCases()),
                         [](const auto& info) { return info.param.name; });

// Python's repr of a realistic station document must repair into the same value as its JSON.
TEST(PrepareJsonString, PythonReprMatchesJson) {
    const std::string repr =
        "{'Porvoo Kilpilahti satama': {'location': [25.54916, 60.30373], "
        "'Pressure (msl)': {'value': nan, 'units': 'hPa'}, "
        "'Present weather (auto)': {'value': 0.0, 'units': ''}, "
        "'note': \"Tom's mast\", 'ok': True, 'spare': None}}";
    const std::string json = R"j({"Porvoo Kilpilahti satama": {"location": [25.54916, 60.30373], )j"
                             R"j("Pressure (msl)": {"value": "NaN", "units": "hPa"}, )j"
                             R"j("Present weather (auto)": {"value": 0.0, "units": ""}, )j"
                             R"j("note": "Tom's mast", "ok": true, "spare": null}})j";
    EXPECT_EQ(Json::parse(prepare_json_string(repr)), Json::parse(json));
}

}  // namespace
