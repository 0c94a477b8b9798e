// The fast JSON paths against nlohmann-json, which they stand in front of: every input is read
// by both, and any difference in verdict (read or refused), value (types and member order
// included) or pretty text aborts.
// Input: any bytes, read as one JSON text; the same bytes are also printed as one string value.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "utils/src/json/json_parse.h"
#include "utils/src/json/json_pretty.h"
#include "utils/src/utils_base.h"

namespace {

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "json_differential: %s\n", what);
    std::abort();
}

// Same types all the way down and the same members in the same order: number_unsigned and
// number_integer compare equal in Json's ==, so == alone would not do.
bool same(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (!a.is_structured())
        return a == b || (a.is_number_float() && a.dump() == b.dump());  // NaN is never ==
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib) {
        if ((a.is_object() && ia.key() != ib.key()) || !same(*ia, *ib))
            return false;
    }
    return true;
}

// dump(2), or nothing where dump refuses the value.
std::optional<std::string> dumped(const Json& value) {
    try {
        return value.dump(2);
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

// prettyJsonText leaves to dump what it does not write; what it writes must be dump's text, and
// it must write nothing for a value that dump refuses.
void checkPrettyText(const Json& value) {
    if (const std::optional<std::string> fast = prettyJsonText(value);
        fast && fast != dumped(value))
        differ("pretty text differs from dump(2)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Json::parse refuses a text with a parse_error, or with out_of_range for a number too large
    // for a double.
    std::optional<Json> reference;
    try {
        reference = Json::parse(text);
    } catch (const Json::exception&) {
    }

    // The fast reader alone: it reads only what Json::parse reads, to the same value.
    if (const std::optional<Json> quick = parseWellFormedJson(text, kMaxJsonNesting)) {
        if (!reference)
            differ("fast reader read a text that Json::parse refuses");
        if (!same(*quick, *reference))
            differ("fast reader's value differs from Json::parse's");
    }

    // The program's entry: Json::parse's verdict and value, but for nesting beyond the limit.
    try {
        const Json value = parseJsonText(text);
        if (!reference)
            differ("parseJsonText read a text that Json::parse refuses");
        if (!same(value, *reference))
            differ("parseJsonText's value differs from Json::parse's");
    } catch (const Json::exception&) {
        if (reference)
            differ("parseJsonText refused a text that Json::parse reads");
    } catch (const JsonNestingError&) {
    }

    if (reference)
        checkPrettyText(*reference);
    // The bytes as a string: any bytes, valid UTF-8 or not, as a key and as a value.
    checkPrettyText(Json{{std::string(text), std::string(text)}});
    return 0;
}
