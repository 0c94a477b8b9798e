#include "utils/src/json/json_pretty.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "utils/src/json/utf8.h"
#include "utils/src/kept_buffer.h"

// Traces print whole feeds as pretty JSON; dump() goes through a virtual call per character and
// decodes every byte, which made it a large part of applying a feed.

namespace {

struct NeedsDump {};

constexpr char kHex[] = "0123456789abcdef";

// Whether one of eight bytes needs a look of its own: a control character, '"', '\\', or a
// byte of a multi-byte sequence. Texts are mostly plain ASCII, taken here eight bytes a step.
bool anyNeedsALook(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const auto anyBelow = [](std::uint64_t v, std::uint64_t n) {
        return (v - kOnes * n) & ~v & kHighs;
    };
    return ((bytes & kHighs) | anyBelow(bytes, 0x20) | anyZero(bytes ^ (kOnes * '"')) |
            anyZero(bytes ^ (kOnes * '\\'))) != 0;
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size();) {
        if (std::uint64_t bytes; s.size() - i >= sizeof bytes) {
            std::memcpy(&bytes, s.data() + i, sizeof bytes);
            if (!anyNeedsALook(bytes)) {
                i += sizeof bytes;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8::sequenceLength(s, i);
            if (length == 0)
                throw NeedsDump{};
            i += length;
            continue;
        }
        out.append(s.data() + plain, i - plain);
        out += '\\';
        switch (c) {
            case '"':
            case '\\':
                out += static_cast<char>(c);
                break;
            case '\b':
                out += 'b';
                break;
            case '\t':
                out += 't';
                break;
            case '\n':
                out += 'n';
                break;
            case '\f':
                out += 'f';
                break;
            case '\r':
                out += 'r';
                break;
            default:
                out += "u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
                break;
        }
        plain = ++i;
    }
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

void appendIndent(std::string& out, std::size_t indent) {
    out.append(indent, ' ');
}

// The items of an object or an array, one per line, between `open` and `close`.
template <class Items, class AppendItem>
void appendContainer(std::string& out, const Items& items, std::size_t indent, char open,
                     char close, AppendItem&& appendItem) {
    out += open;
    if (items.empty()) {
        out += close;
        return;
    }
    out += '\n';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ",\n";
        first = false;
        appendIndent(out, indent + 2);
        appendItem(item);
    }
    out += '\n';
    appendIndent(out, indent);
    out += close;
}

void appendFloat(std::string& out, double number) {
    if (!std::isfinite(number))
        throw NeedsDump{};
    // dump's own shortest round-trip form.
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// `members`, when given, gets the spans of the structured values down to `levels` levels inside
// this value; `self` is this value's own span, or kTop.
void appendPretty(std::string& out, const Json& value, std::size_t indent,
                  std::vector<PrettyMemberSpan>* members = nullptr, int levels = 0,
                  std::size_t self = PrettyMemberSpan::kTop) {
    // One member's text, and its span when asked for: noted before the spans inside it.
    std::size_t position = 0;
    const auto appendMember = [&](const Json& member) {
        if (members == nullptr || !member.is_structured()) {
            appendPretty(out, member, indent + 2);
            ++position;
            return;
        }
        const std::size_t noted = members->size();
        members->push_back({self, position++, out.size(), 0, indent + 2});
        appendPretty(out, member, indent + 2, levels > 1 ? members : nullptr, levels - 1, noted);
        (*members)[noted].end = out.size();
    };
    switch (value.type()) {
        case Json::value_t::object:
            appendContainer(out, value.get_ref<const Json::object_t&>(), indent, '{', '}',
                            [&](const auto& entry) {
                                appendQuoted(out, entry.first);
                                out += ": ";
                                appendMember(entry.second);
                            });
            return;
        case Json::value_t::array:
            appendContainer(out, value.get_ref<const Json::array_t&>(), indent, '[', ']',
                            appendMember);
            return;
        case Json::value_t::string:
            appendQuoted(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::null:
            appendJsonValueText(out, value);  // these read the same in both forms
            return;
        case Json::value_t::number_float:
            appendFloat(out, value.get<double>());
            return;
        default:
            throw NeedsDump{};
    }
}

}  // namespace

bool writePrettyJsonText(const Json& value, std::string& out,
                         std::vector<PrettyMemberSpan>* members, int memberLevels) {
    out.clear();
    try {
        appendPretty(out, value, 0, members, memberLevels);
    } catch (const NeedsDump&) {
        return false;
    }
    return true;
}

std::optional<std::string> prettyJsonText(const Json& value) {
    // Written into a buffer kept from the last call, and copied out once at its final size,
    // rather than grown step by step from empty for every text.
    thread_local std::string out;
    if (!writePrettyJsonText(value, out)) {
        releaseIfLarge(out);
        return std::nullopt;
    }
    return copyOrTake(out);
}
