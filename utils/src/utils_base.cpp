#include "utils/src/utils_base.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kvorlog/src/kvorlog_base.h"

namespace {

void requireJsonExpressible(const Json& value) {
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* current = pending.back();
        pending.pop_back();
        if (current->is_number_float() && !std::isfinite(current->get<double>())) {
            throw std::domain_error("a " + numberText(current->get<double>()) +
                                    " number has no JSON form");
        }
        if (current->is_structured()) {
            for (const auto& child : *current)
                pending.push_back(&child);
        }
    }
}

void requireNestingWithinLimit(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) {
                throw JsonNestingError("JSON nested deeper than " +
                                       std::to_string(kMaxJsonNesting) + " levels at byte " +
                                       std::to_string(i + 1));
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

}  // namespace

std::string do_pretty_json_from_object(const Json& value) {
    std::optional<std::string> text = prettyJsonText(value);
    return text ? std::move(*text) : (requireJsonExpressible(value), value.dump(2));
}

void dump_pretty_json_from_object(std::string_view label, const Json& value,
                                  const std::source_location& where) {
    traceMe("Json of " + std::string(label) + ": // " + do_pretty_json_from_object(value) + " //",
            where);
}

Json parseJsonText(std::string_view text) {
    // Nearly every text is well-formed, and its nesting is then counted on the way.
    if (std::optional<Json> value = parseWellFormedJson(text, kMaxJsonNesting))
        return std::move(*value);
    requireNestingWithinLimit(text);
    return Json::parse(text);
}

Json get_json_object_from_string(std::string_view text) {
    if (text.empty()) {
        traceMe("Json empty.");
        return Json::object();
    }
    const std::string repaired = prepare_json_string(text);
    traceMe("paramJsonString: " + repaired);
    Json value = parseJsonText(repaired);
    traceMe("Json type: " + std::string(value.type_name()));
    return value;
}

Json get_json_object_from_string_raw(std::string_view text) {
    if (text.empty()) {
        traceMe("Json empty.");
        return Json::object();
    }
    traceMe("paramJsonString: " + std::string(text));
    Json value = parseJsonText(text);
    traceMe("Json type: " + std::string(value.type_name()));
    return value;
}

const std::string& PrettyJsonText::render(const Json& value) {
    mMembers.clear();
    if (!writePrettyJsonText(value, mText, &mMembers)) {
        mMembers.clear();
        mText = do_pretty_json_from_object(value);
    }
    return mText;
}

std::string_view PrettyJsonText::of(const Json& value) {
    const void* contents = structuredContents(value);
    const auto member = std::find_if(mMembers.begin(), mMembers.end(), [&](const auto& span) {
        return contents != nullptr && span.contents == contents;
    });
    if (member == mMembers.end())
        return mCut = do_pretty_json_from_object(value);
    // A member's text is its own pretty text with every line after the first indented by two
    // more blanks; strings hold no raw line breaks, so every break is one of these.
    mCut.clear();
    mCut.reserve(member->end - member->begin);
    std::size_t at = member->begin;
    while (at < member->end) {
        std::size_t lineEnd = mText.find('\n', at);
        if (lineEnd == std::string::npos || lineEnd >= member->end)
            lineEnd = member->end;
        else
            ++lineEnd;
        mCut.append(mText, at, lineEnd - at);
        at = lineEnd < member->end ? lineEnd + 2 : lineEnd;
    }
    return mCut;
}
