#include "kvorlog/src/caller_description.h"

#include <cctype>
#include <vector>

namespace kvorlog {
namespace {

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Index just past the operator symbol when an "operator" keyword starts at i, else i.
// Needed because "operator<" and "operator()" would upset the bracket counting.
std::size_t skipOperatorName(std::string_view s, std::size_t i) {
    constexpr std::string_view kOperator = "operator";
    if (s.substr(i, kOperator.size()) != kOperator)
        return i;
    if (i > 0 && isIdentifierChar(s[i - 1]))
        return i;
    std::size_t j = i + kOperator.size();
    if (j < s.size() && isIdentifierChar(s[j]))
        return i;  // a name such as "operatorX"
    if (s.substr(j, 2) == "()")
        return j + 2;
    while (j < s.size() && s[j] != '(')
        ++j;
    return j;
}

bool isOpening(char c) {
    return c == '(' || c == '<' || c == '[' || c == '{';
}
bool isClosing(char c) {
    return c == ')' || c == '>' || c == ']' || c == '}';
}

// Splits at "::" outside any brackets.
std::vector<std::string_view> splitScopes(std::string_view s) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (depth == 0) {
            std::size_t past = skipOperatorName(s, i);
            if (past != i) {
                i = past - 1;
                continue;
            }
        }
        char c = s[i];
        if (isOpening(c)) {
            ++depth;
        } else if (isClosing(c)) {
            if (depth > 0)
                --depth;
        } else if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            parts.push_back(s.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// Where the qualified name begins: after the return type and specifiers ("static", ...),
// i.e. after the last blank outside brackets that comes before the parameter list.
std::size_t qualifiedNameStart(std::string_view s) {
    int depth = 0;
    std::size_t lastBlank = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (depth == 0) {
            std::size_t past = skipOperatorName(s, i);
            if (past != i) {
                if (past < s.size() && s[past] == '(')
                    break;
                i = past - 1;
                continue;
            }
        }
        char c = s[i];
        if (depth == 0 && c == '(')
            break;
        if (isOpening(c)) {
            ++depth;
        } else if (isClosing(c)) {
            if (depth > 0)
                --depth;
        } else if (depth == 0 && c == ' ') {
            // "operator bool" is a name with a blank inside.
            if (!s.substr(0, i).ends_with("operator"))
                lastBlank = i;
        }
    }
    return lastBlank == std::string_view::npos ? 0 : lastBlank + 1;
}

// One scope's name without its parameter list and qualifiers.
std::string_view scopeName(std::string_view part) {
    std::size_t i = 0;
    int depth = 0;
    for (; i < part.size(); ++i) {
        std::size_t past = depth == 0 ? skipOperatorName(part, i) : i;
        if (past != i) {
            i = past - 1;
            continue;
        }
        char c = part[i];
        if (depth == 0 && c == '(')
            break;
        if (isOpening(c)) {
            ++depth;
        } else if (isClosing(c) && depth > 0) {
            --depth;
        }
    }
    return part.substr(0, i);
}

bool isLambda(std::string_view name) {
    return name.starts_with("<lambda") || name.starts_with("{lambda");
}

}  // namespace

std::string qualifiedFunctionName(std::string_view signature) {
    if (std::size_t with = signature.find(" [with "); with != std::string_view::npos) {
        signature = signature.substr(0, with);
    }
    signature = signature.substr(qualifiedNameStart(signature));

    std::string result;
    bool previousWasLambda = false;
    for (std::string_view part : splitScopes(signature)) {
        std::string_view name = scopeName(part);
        if (name.empty() || name == "{anonymous}" || name == "(anonymous namespace)")
            continue;
        // A demangled lambda ends in its call operator: "...{lambda()#1}::operator()".
        if (previousWasLambda && name == "operator()")
            continue;
        previousWasLambda = isLambda(name);
        if (!result.empty())
            result += '.';
        if (previousWasLambda) {
            result += "<fn>";
        } else {
            result += name;
        }
    }
    return result.empty() ? std::string(signature) : result;
}

std::string_view sourceUnitOf(const std::source_location& where) {
    std::string_view file = where.file_name();
    // Builds that do not map the source root away still name files from the root.
    constexpr std::string_view kRoot = KVORLOG_SOURCE_ROOT "/";
    if (file.starts_with(kRoot))
        file.remove_prefix(kRoot.size());
    return file;
}

std::string callerDescription(const std::source_location& where) {
    std::string text(sourceUnitOf(where));
    if (where.line() != 0) {
        text += ' ';
        text += std::to_string(where.line());
        if (where.column() != 0) {
            text += ':';
            text += std::to_string(where.column());
        }
    }
    text += " in ";
    text += qualifiedFunctionName(where.function_name());
    return text;
}

}  // namespace kvorlog
