/*
 * Tests jsonValueText, which writes a parsed value in a plain form. Strings lose their quotes and
 * object keys are bare and kept in order. Whole doubles keep ".0", and very large or small doubles
 * switch to an exponent. Also tests numberText, which names the non-finite numbers and writes
 * finite doubles so that strtod reads back the same value.
 */
#include "utils/src/json/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct TextCase {
    std::string name;
    std::string json;
    std::string expected;
};

// 123456789012345678901 is beyond the unsigned 64-bit range, so it parses as a double and is
// written fixed with ".0". At 1e21 the form turns to an exponent; 0.000001 stays fixed while
// 1.5e-7 does not.
std::vector<TextCase> textCases() {
    return {
        {"String", R"("Porvoo Emäsalo")", "Porvoo Emäsalo"},
        {"EmptyString", R"("")", ""},
        {"Integer", "-42", "-42"},
        {"BigUnsigned", "18446744073709551615", "18446744073709551615"},
        {"WholeDouble", "77.0", "77.0"},
        {"Fraction", "-3.3", "-3.3"},
        {"ShortestRoundTrip", "0.1", "0.1"},
        {"ExponentWhole", "1e2", "100.0"},
        {"SmallFixed", "0.000001", "0.000001"},
        {"SmallExponent", "1.5e-7", "1.5e-7"},
        {"LargeFixed", "123456789012345678901", "123456789012345680000.0"},
        {"LargeExponent", "1e21", "1e+21"},
        {"NegativeZero", "-0.0", "-0.0"},
        {"True", "true", "true"},
        {"False", "false", "false"},
        {"Null", "null", "null"},
        {"EmptyObject", "{}", "{}"},
        {"EmptyArray", "[]", "[]"},
        {"ObjectKeepsOrder", R"({"z": 1, "a": "x", "m": null})", "{z: 1, a: x, m: null}"},
        {"Nested", R"({"location": [25.5, 60], "Wind": {"value": 3.4, "units": "m/s"}})",
         "{location: [25.5, 60], Wind: {value: 3.4, units: m/s}}"},
        {"ArrayOfMixed", R"([1, 2.5, "a", true, [], {}])", "[1, 2.5, a, true, [], {}]"},
    };
}

class JsonValueText : public testing::TestWithParam<TextCase> {};

TEST_P(JsonValueText, WritesPlainForm) {
    EXPECT_EQ(jsonValueText(Json::parse(GetParam().json)), GetParam().expected);
}

// The gtest name of each case is its name field.
INSTANTIATE_TEST_SUITE_P(Values, JsonValueText, testing::ValuesIn(textCases()),
                         [](const auto& info) { return info.param.name; });

TEST(NumberText, NonFiniteNumbers) {
    EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(numberText(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// The text must read back to the very same double, over the whole range.
TEST(NumberText, ReadsBackExactly) {
    // With a fixed seed, uniformly random 64-bit patterns copied into doubles cover every
    // exponent. Patterns that are not finite are skipped.
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<std::uint64_t> bits;
    // The smallest subnormal, the smallest normal and the largest double, a sum with rounding
    // error, and values near where the fixed and exponent forms meet.
    std::vector<double> samples = {
        5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1 + 0.2, 60.1695, 24.9354,
        1e-7,   999999999999999999999.0};
    while (samples.size() < 20000) {
        double value;
        std::uint64_t raw = bits(random);
        std::memcpy(&value, &raw, sizeof value);
        if (std::isfinite(value))
            samples.push_back(value);
    }
    for (double value : samples) {
        const std::string text = numberText(value);
        // Exact equality; ASSERT stops at the first text that reads back differently.
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

}  // namespace
