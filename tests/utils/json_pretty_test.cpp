#include "utils/src/json/json_pretty.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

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

}  // namespace
