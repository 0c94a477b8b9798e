#include "utils/src/json/json_repair.h"

#include <cctype>

namespace {

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string_view replacementForWord(std::string_view word) {
    if (word == "True")
        return "true";
    if (word == "False")
        return "false";
    if (word == "None")
        return "null";
    if (word == "nan" || word == "NaN")
        return "\"NaN\"";
    return word;
}

// Copies a double-quoted string from `i` (at its opening quote) unchanged; returns the index
// past its closing quote, or the end for an unterminated one.
std::size_t copyDoubleQuoted(std::string_view text, std::size_t i, std::string& out) {
    std::size_t j = i + 1;
    while (j < text.size() && text[j] != '"') {
        j += text[j] == '\\' ? 2 : 1;
    }
    j = std::min(j + 1, text.size());
    out.append(text.substr(i, j - i));
    return j;
}

// Rewrites a single-quoted Python string from `i` (at its opening quote) as a JSON string.
std::size_t convertSingleQuoted(std::string_view text, std::size_t i, std::string& out) {
    out += '"';
    std::size_t j = i + 1;
    while (j < text.size() && text[j] != '\'') {
        char c = text[j];
        if (c == '"') {
            out += "\\\"";
            ++j;
        } else if (c == '\\' && j + 1 < text.size()) {
            char next = text[j + 1];
            if (next == '\'') {
                out += '\'';
                j += 2;
            } else if (next == 'x' && j + 3 < text.size() &&
                       std::isxdigit(static_cast<unsigned char>(text[j + 2])) &&
                       std::isxdigit(static_cast<unsigned char>(text[j + 3]))) {
                out += "\\u00";
                out += text.substr(j + 2, 2);
                j += 4;
            } else {
                out += text.substr(j, 2);
                j += 2;
            }
        } else {
            out += c;
            ++j;
        }
    }
    if (j < text.size()) {
        out += '"';
        ++j;
    }
    return j;
}

}  // namespace

std::string prepare_json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            i = copyDoubleQuoted(text, i, out);
        } else if (c == '\'') {
            i = convertSingleQuoted(text, i, out);
        } else if (isWordChar(c)) {
            // Whole words only: "1e5" and "TrueNorth" are left as they are.
            std::size_t j = i;
            while (j < text.size() && isWordChar(text[j]))
                ++j;
            out += replacementForWord(text.substr(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
