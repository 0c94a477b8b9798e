/*
 * Turns JSON text into a Json value with a recursive-descent parser that reads straight from the
 * string_view and builds each string in one pass. Parser keeps the text, a cursor that every
 * reader advances, and a remaining nesting budget. document reads one value and then allows only
 * blanks up to the end. value chooses a reader from the first character; object and array call
 * value again for their members. Any input the parser refuses throws LeaveToParse, and
 * parseWellFormedJson turns that into nullopt.
 */
#include "utils/src/json/json_parse.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "utils/src/json/utf8.h"

// Feeds are parsed whole on every update; nlohmann's lexer reads through an adapter byte by
// byte and copies every token, which made parsing a large part of applying a feed.

namespace {

// Thrown for every refusal; it carries no detail and is caught only in parseWellFormedJson.
struct LeaveToParse {};

// Writes a code point as one to four UTF-8 bytes, chosen by its size: for example 0xE9 is below
// 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 and then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    Parser(std::string_view text, int maxNesting) : mText(text), mNestingLeft(maxNesting) {}

    Json document() {
        Json value = this->value();
        skipBlanks();
        if (mAt != mText.size())
            throw LeaveToParse{};
        return value;
    }

private:
    // Past the end this returns '\0', which no reader accepts, so text that stops early fails like
    // any other wrong character.
    char peek() const { return mAt < mText.size() ? mText[mAt] : '\0'; }

    // Only the four JSON blank characters are skipped; any other byte ends the run.
    void skipBlanks() {
        while (mAt < mText.size()) {
            const char c = mText[mAt];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++mAt;
        }
    }

    void expect(char c) {
        if (peek() != c)
            throw LeaveToParse{};
        ++mAt;
    }

    // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal and
    // fails.
    void literal(std::string_view word) {
        if (mText.substr(mAt, word.size()) != word)
            throw LeaveToParse{};
        mAt += word.size();
    }

    Json value() {
        skipBlanks();
        switch (peek()) {
            case '{':
                return object();
            case '[':
                return array();
            case '"':
                return Json(string());
            case 't':
                literal("true");
                return Json(true);
            case 'f':
                literal("false");
                return Json(false);
            case 'n':
                literal("null");
                return Json(nullptr);
            default:
                return number();
        }
    }

    // Counts one level down for the object or array being read; the recursion is bounded here.
    struct Level {
        // The budget is reduced before the check, so with maxNesting 1 one level is allowed and a
        // second fails, while 0 refuses every object and array. The destructor gives the level
        // back on return and also while a throw unwinds.
        explicit Level(int& left) : mLeft(left) {
            if (--mLeft < 0)
                throw LeaveToParse{};
        }
        ~Level() { ++mLeft; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        int& mLeft;
    };

    // Called with the cursor on '{'. After a comma the next member must begin with a quote, so a
    // trailing comma as in {"a":1,} is refused.
    Json object() {
        const Level level(mNestingLeft);
        ++mAt;
        Json object(Json::value_t::object);
        auto& members = object.get_ref<Json::object_t&>();
        skipBlanks();
        if (peek() == '}') {
            ++mAt;
            return object;
        }
        for (;;) {
            skipBlanks();
            if (peek() != '"')
                throw LeaveToParse{};
            std::string key = string();
            skipBlanks();
            expect(':');
            Json member = value();
            // A repeated key keeps its first place and takes the last value, as in parse.
            members.emplace(std::move(key), nullptr).first->second = std::move(member);
            skipBlanks();
            if (peek() == ',') {
                ++mAt;
                continue;
            }
            expect('}');
            return object;
        }
    }

    // After a comma value() runs again, so a trailing ']' reaches number() and fails there.
    Json array() {
        const Level level(mNestingLeft);
        ++mAt;
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        skipBlanks();
        if (peek() == ']') {
            ++mAt;
            return array;
        }
        for (;;) {
            elements.push_back(value());
            skipBlanks();
            if (peek() == ',') {
                ++mAt;
                continue;
            }
            expect(']');
            return array;
        }
    }

    // Reads exactly four hex digits in either case, so "00e9" gives 0xE9, and fails if fewer than
    // four bytes are left.
    std::uint32_t hex4() {
        if (mAt + 4 > mText.size())
            throw LeaveToParse{};
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = mText[mAt++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                throw LeaveToParse{};
        }
        return code;
    }

    // The escape after a backslash, appended to `out`.
    void escape(std::string& out) {
        // The cursor is just past the backslash; string() has already checked that a byte follows.
        switch (mText[mAt++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                appendUtf8(out, unicodeEscape());
                break;
            default:
                throw LeaveToParse{};
        }
    }

    // The code point of a \u escape (a surrogate pair whole), after its "\u".
    std::uint32_t unicodeEscape() {
        std::uint32_t code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF)
            throw LeaveToParse{};
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (mText.substr(mAt, 2) != "\\u")
                throw LeaveToParse{};
            mAt += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                throw LeaveToParse{};
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        return code;
    }

    // Called with the cursor on the opening quote. `plain` marks where the bytes not yet copied
    // begin, so a run with no escapes goes into `out` in a single append, and only an escape or
    // the closing quote copies it. Bytes from 0x80 up must form a sequence that
    // utf8::sequenceLength accepts, and bytes below 0x20 are refused.
    std::string string() {
        ++mAt;  // the opening quote
        std::string out;
        std::size_t plain = mAt;
        for (;;) {
            if (mAt >= mText.size())
                throw LeaveToParse{};
            const auto c = static_cast<unsigned char>(mText[mAt]);
            if (c == '"') {
                out.append(mText.data() + plain, mAt - plain);
                ++mAt;
                return out;
            }
            if (c < 0x20)
                throw LeaveToParse{};
            if (c >= 0x80) {
                const std::size_t length = utf8::sequenceLength(mText, mAt);
                if (length == 0)
                    throw LeaveToParse{};
                mAt += length;
                continue;
            }
            if (c != '\\') {
                ++mAt;
                continue;
            }
            out.append(mText.data() + plain, mAt - plain);
            ++mAt;
            if (mAt >= mText.size())
                throw LeaveToParse{};
            escape(out);
            plain = mAt;
        }
    }

    bool digit() const { return peek() >= '0' && peek() <= '9'; }

    // First checks the JSON number grammar and only then converts. A leading zero takes exactly
    // one digit, so in "01" the "1" is left over and the caller fails on it.
    Json number() {
        const std::size_t start = mAt;
        const bool negative = peek() == '-';
        if (negative)
            ++mAt;
        if (peek() == '0') {
            ++mAt;
        } else if (digit()) {
            while (digit())
                ++mAt;
        } else {
            throw LeaveToParse{};
        }
        bool whole = true;
        if (peek() == '.') {
            whole = false;
            ++mAt;
            if (!digit())
                throw LeaveToParse{};
            while (digit())
                ++mAt;
        }
        if (peek() == 'e' || peek() == 'E') {
            whole = false;
            ++mAt;
            if (peek() == '+' || peek() == '-')
                ++mAt;
            if (!digit())
                throw LeaveToParse{};
            while (digit())
                ++mAt;
        }
        const char* first = mText.data() + start;
        const char* last = mText.data() + mAt;
        // As parse: whole numbers in 64 bits, unsigned without a sign; the rest doubles.
        if (whole && !negative) {
            // A whole number too large for 64 bits makes from_chars report an error, so it falls
            // through and is read as a double, for example 18446744073709551616.
            std::uint64_t number = 0;
            if (auto [end, error] = std::from_chars(first, last, number);
                error == std::errc() && end == last)
                return Json(number);
        } else if (whole) {
            std::int64_t number = 0;
            if (auto [end, error] = std::from_chars(first, last, number);
                error == std::errc() && end == last)
                return Json(number);
        }
        // A value out of the double range, such as 1e400, makes from_chars fail, and the whole
        // parse is refused.
        double number = 0;
        auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end != last)
            throw LeaveToParse{};  // out of range: parse says how
        return Json(number);
    }

    // Not owned: the text must outlive the Parser.
    std::string_view mText;
    // Byte offset of the next unread character; it only moves forward.
    std::size_t mAt = 0;
    // Levels of objects and arrays still allowed below the current one; Level adjusts it.
    int mNestingLeft;
};

}  // namespace

// Only LeaveToParse is caught, so nullopt means the parser refused the text; any other exception
// reaches the caller.
std::optional<Json> parseWellFormedJson(std::string_view text, int maxNesting) {
    try {
        return Parser(text, maxNesting).document();
    } catch (const LeaveToParse&) {
        return std::nullopt;
    }
}
