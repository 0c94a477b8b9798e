/*
 * Turns parsed JSON values into plain display text, with strings and keys unquoted, items joined
 * by ", ", and doubles in shortest round-trip decimal. shortestDigits splits a double's shortest
 * scientific text into sign, digits and exponent. writeNumberText places the decimal point from
 * those parts into a caller's 64-character buffer, and both appendJsonValueText and numberText
 * write through it. jsonValueText reuses one thread-local string per thread, cleared at each call.
 */
#include "utils/src/json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "utils/src/kept_buffer.h"

namespace {

// A finite, non-zero number's shortest round-trip digits, as in "-1.2345e+02".
struct ShortestDigits {
    bool negative = false;
    char digits[32];
    int count = 0;     // of `digits`
    int exponent = 0;  // of the first digit
};

// Worked in buffers, as trace lines print thousands of numbers for every feed.
ShortestDigits shortestDigits(double value) {
    // std::to_chars with a format but no precision gives the shortest digits that read back to the
    // same double, so 123.45 comes out as "1.2345e+02".
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error;  // 64 characters always hold a double
    ShortestDigits shortest;
    const char* p = buffer;
    if (*p == '-') {
        shortest.negative = true;
        ++p;
    }
    // Collects the mantissa digits without the point, so "1.2345" gives "12345" and a count of 5;
    // a double's shortest form has at most 17 significant digits.
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            shortest.digits[shortest.count++] = *p;
    }
    ++p;
    // The exponent has a sign and at least two digits, as in "e+02" or "e-07". Its digits are
    // summed up to `end`, giving 2 or -7.
    const bool negativeExponent = *p == '-';
    for (++p; p < end; ++p)
        shortest.exponent = shortest.exponent * 10 + (*p - '0');
    if (negativeExponent)
        shortest.exponent = -shortest.exponent;
    return shortest;
}

// numberText's text, written into `out` (64 characters hold any); gives its length.
std::size_t writeNumberText(char* out, double value) {
    const auto word = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return text.size();
    };
    // NaN, the infinities and both zeros are spelled out before shortestDigits, which only covers
    // finite non-zero values; -0.0 keeps its sign.
    if (std::isnan(value))
        return word("NaN");
    if (std::isinf(value))
        return word(value > 0 ? "Infinity" : "-Infinity");
    if (value == 0.0)
        return word(std::signbit(value) ? "-0.0" : "0.0");

    const ShortestDigits shortest = shortestDigits(value);
    const char* digits = shortest.digits;
    const int k = shortest.count;
    // With 123.45 (digits "12345", exponent 2), n is 3; with 0.001 (exponent -3), n is -2.
    const int n = shortest.exponent + 1;  // digits before the decimal point
    int size = 0;
    if (shortest.negative)
        out[size++] = '-';
    const auto put = [&](const char* from, int count) {
        std::memcpy(out + size, from, static_cast<std::size_t>(count));
        size += count;
    };
    const auto zeros = [&](int count) {
        std::memset(out + size, '0', static_cast<std::size_t>(count));
        size += count;
    };
    // Whole numbers of up to 21 integer digits get zero padding and ".0". 1e20 has k 1 and n 21,
    // giving "1", twenty zeros, then ".0"; 1e21 has n 22 and falls to exponent form.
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
        size = static_cast<int>(std::to_chars(out + size, out + 64, std::abs(n - 1)).ptr - out);
    }
    return static_cast<std::size_t>(size);
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    // 24 characters hold any 64-bit integer; the longest, "-9223372036854775808", has 20.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace

void appendJsonValueText(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            // Keys go out as they are, without quotes or escapes, in the map's own member order.
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first)
                    out += ", ";
                first = false;
                out += key;
                out += ": ";
                appendJsonValueText(out, member);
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
                appendJsonValueText(out, element);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            out += value.get_ref<const std::string&>();
            break;
        case Json::value_t::number_integer:
            appendInteger(out, value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            appendInteger(out, value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float: {
            char buffer[64];
            out.append(buffer, writeNumberText(buffer, value.get<double>()));
            break;
        }
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::null:
        // A discarded value prints as null and binary only as a marker; neither text reads back as
        // the value.
        case Json::value_t::discarded:
            out += "null";
            break;
        case Json::value_t::binary:
            out += "<binary>";
            break;
    }
}

std::string numberText(double value) {
    char buffer[64];
    return std::string(buffer, writeNumberText(buffer, value));
}

std::string jsonValueText(const Json& value) {
    // Written into a buffer kept from the last call, and copied out once at its final size.
    thread_local std::string out;
    out.clear();
    appendJsonValueText(out, value);
    // copyOrTake copies the text out, or hands over the buffer itself when it grew past
    // kKeptBufferBytes, leaving it without memory for the next call.
    return copyOrTake(out);
}
