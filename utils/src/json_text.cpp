/*
 * Gives the plain display text of a parsed JSON value. numberText formats a double as its shortest
 * round-trip decimal, and jsonValueText walks the value recursively through appendText, which
 * calls numberText for every float. Each number builds and returns its own std::string, and each
 * jsonValueText call starts from an empty string.
 */
#include "utils/src/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

std::string numberText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and exponent, e.g. "-1.2345e+02"; worked in buffers, as trace
    // lines print thousands of numbers for every feed.
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error;  // 64 characters always hold a double
    const char* p = buffer;
    char out[64];
    int size = 0;
    // The sign is copied straight into the output, so the digits placed below follow it.
    if (*p == '-')
        out[size++] = *p++;
    char digits[32];
    int k = 0;
    // Mantissa digits are taken without the point, then the signed exponent. For example,
    // "-1.2345e+02" gives digits "12345", k 5, exponent 2, n 3, and the text "-123.45".
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits[k++] = *p;
    }
    ++p;
    const bool negativeExponent = *p == '-';
    int exponent = 0;
    for (++p; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (negativeExponent)
        exponent = -exponent;
    const int n = exponent + 1;  // digits before the decimal point

    const auto put = [&](const char* from, int count) {
        std::memcpy(out + size, from, static_cast<std::size_t>(count));
        size += count;
    };
    const auto zeros = [&](int count) {
        std::memset(out + size, '0', static_cast<std::size_t>(count));
        size += count;
    };
    // Whole numbers of up to 21 integer digits get zeros and ".0". 25.0 is "2.5e+01", so k is 2
    // and n is 2, giving "25.0"; 1e21 has n 22 and goes to exponent form.
    if (k <= n && n <= 21) {
        put(digits, k);
        zeros(n - k);
        put(".0", 2);
    } else if (0 < n && n <= 21) {
        put(digits, n);
        out[size++] = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        put("0.", 2);
        zeros(-n);
        put(digits, k);
    } else {
        out[size++] = digits[0];
        if (k > 1) {
            out[size++] = '.';
            put(digits + 1, k - 1);
        }
        out[size++] = 'e';
        out[size++] = n - 1 >= 0 ? '+' : '-';
        // n - 1 is the exponent again, written without padding, so 1e-7 (n -6) prints "1e-7".
        size = static_cast<int>(std::to_chars(out + size, out + sizeof out, std::abs(n - 1)).ptr -
                                out);
    }
    return std::string(out, static_cast<std::size_t>(size));
}

namespace {

void appendText(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            // Keys and strings are written unquoted and unescaped, so the text is for reading and
            // not for parsing back.
            for (const auto& [key, member] : value.items()) {
                if (!first)
                    out += ", ";
                first = false;
                out += key;
                out += ": ";
                appendText(out, member);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first)
                    out += ", ";
                first = false;
                appendText(out, element);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            out += value.get_ref<const std::string&>();
            break;
        case Json::value_t::number_integer:
            // Integers print as plain decimal with no ".0", so a stored 3 prints "3" while a float
            // 3.0 prints "3.0".
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += numberText(value.get<double>());
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::null:
        // A discarded value prints as null, and binary only as a marker.
        case Json::value_t::discarded:
            out += "null";
            break;
        case Json::value_t::binary:
            out += "<binary>";
            break;
    }
}

}  // namespace

std::string jsonValueText(const Json& value) {
    std::string out;
    appendText(out, value);
    return out;
}
