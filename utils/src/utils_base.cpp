#include "utils/src/utils_base.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/kept_buffer.h"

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

// Appends `text` less `indent` blanks at the start of each line after a break in it, and of its
// first line when it begins at a line's start: a member's text as it reads on its own.
void appendDedented(std::string& out, std::string_view text, std::size_t indent,
                    bool atLineStart = false) {
    std::size_t at = atLineStart ? indent : 0;
    while (at < text.size()) {
        std::size_t lineEnd = text.find('\n', at);
        lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        out.append(text, at, lineEnd - at);
        at = lineEnd + indent;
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

const std::string& PrettyJsonText::render(Json value) {
    mValue = std::move(value);
    mMembers.clear();
    if (!writePrettyJsonText(mValue, mText, &mMembers, 2)) {
        mMembers.clear();
        mText = do_pretty_json_from_object(mValue);
    }
    return mText;
}

std::optional<PrettyPart> PrettyJsonText::take(std::string_view key, std::string_view omitted) {
    if (!mValue.is_object())
        return std::nullopt;
    std::size_t position = 0;
    auto member = mValue.begin();
    for (; member != mValue.end() && member.key() != key; ++member)
        ++position;
    if (member == mValue.end())
        return std::nullopt;
    PrettyPart part{std::move(*member), {}, {}};
    *member = nullptr;
    // The spans of the held value's members come in the order of the text, each followed by
    // those of its own members.
    std::size_t span = 0;
    while (span < mMembers.size() && !(mMembers[span].parent == PrettyMemberSpan::kTop &&
                                       mMembers[span].position == position)) {
        ++span;
    }
    if (span == mMembers.size())
        return part;
    mMembers[span].parent = kTaken;  // what is left in its place is not what the text shows
    part.memberTexts.resize(part.value.size());
    for (std::size_t inner = span + 1; inner < mMembers.size() && mMembers[inner].parent == span;
         ++inner) {
        std::string& text = part.memberTexts[mMembers[inner].position];
        if (!cut(inner, omitted, text))
            text.clear();
    }
    if (cut(span, {}, mCut))
        part.text = mCut;
    return part;
}

bool PrettyJsonText::cut(std::size_t span, std::string_view omitted, std::string& out) const {
    const PrettyMemberSpan& member = mMembers[span];
    const std::string_view text =
        std::string_view(mText).substr(member.begin, member.end - member.begin);
    // The omitted member's lines: from its key's line to the next key at its depth, or, for the
    // last member, from the comma before it to the object's closing line. Strings hold no raw
    // line breaks, so every break is one of the text's own.
    std::size_t skipBegin = text.size();
    std::size_t skipEnd = text.size();
    if (!omitted.empty()) {
        const bool plainKey = std::all_of(omitted.begin(), omitted.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
        });
        if (!plainKey || !text.starts_with('{'))
            return false;
        const std::string keyLine = "\n" + std::string(member.indent + 2, ' ') + '"';
        const std::size_t found = text.find(keyLine + std::string(omitted) + "\": ");
        if (found == std::string_view::npos)
            return false;
        const std::size_t next = text.find(keyLine, found + keyLine.size() + omitted.size());
        if (next != std::string_view::npos) {
            skipBegin = found + 1;
            skipEnd = next + 1;
        } else if (found > 0 && text[found - 1] == ',') {
            skipBegin = found - 1;
            skipEnd = text.rfind('\n');
        } else {
            return false;  // the only member
        }
    }
    out.clear();
    out.reserve(text.size());
    appendDedented(out, text.substr(0, skipBegin), member.indent);
    appendDedented(out, text.substr(skipEnd), member.indent, text[skipEnd - 1] == '\n');
    return true;
}

void PrettyJsonText::done() {
    mValue = Json();
    mMembers.clear();
    releaseIfLarge(mText);
    releaseIfLarge(mCut);
    releaseIfLarge(mMembers);
}
