// Bodies become text by their named charset; without one, UTF-8 when the bytes are UTF-8.

#include "net/text_decoding.h"

#include <gtest/gtest.h>

namespace {

TEST(CharsetOf, ReadsTheParameterWhereverItStands) {
    struct Case {
        const char* contentType;
        const char* charset;
    };
    // The parameter name is matched in any case, quotes and surrounding spaces are removed,
    // earlier parameters are skipped, and a missing or empty value gives an empty result.
    for (const Case& c :
         {Case{"application/json", ""}, Case{"", ""},
          Case{"application/json; charset=utf-8", "utf-8"},
          Case{"text/plain;CHARSET=\"ISO-8859-1\"", "ISO-8859-1"},
          Case{"text/plain; format=flowed; charset = windows-1252 ", "windows-1252"},
          Case{"text/plain; charset=", ""}}) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(net::charsetOf(c.contentType), QByteArray(c.charset));
    }
}

struct DecodeCase {
    std::string name;
    QByteArray body;
    QByteArray contentType;
    bool ok;
    std::string text;  // UTF-8, when ok
};

// Without a charset, valid UTF-8 is kept and anything else, including a cut multi-byte sequence,
// is read as Latin-1. A named charset is obeyed, and an unknown name falls back to Latin-1. A
// named utf-8 with invalid or cut bytes fails. A leading byte order mark is dropped, and an empty
// body decodes to empty text.
std::vector<DecodeCase> decodeCases() {
    return {
        {"Utf8WithoutCharset", "Jyv\xC3\xA4skyl\xC3\xA4", "application/json", true,
         "Jyv\xC3\xA4skyl\xC3\xA4"},
        {"Latin1BytesWithoutCharset", "Jyv\xE4skyl\xE4", "application/json", true,
         "Jyv\xC3\xA4skyl\xC3\xA4"},
        {"Utf8Named", "\xC3\x85", "text/plain; charset=UTF-8", true, "\xC3\x85"},
        {"Latin1NamedObeyedForUtf8Bytes", "\xC3\x85", "text/plain; charset=iso-8859-1", true,
         "\xC3\x83\xC2\x85"},
        {"Windows1252Named", "\x80", "text/plain; charset=windows-1252", true, "\xE2\x82\xAC"},
        {"UnknownCharsetIsLatin1", "\xE4", "text/plain; charset=x-no-such-charset", true,
         "\xC3\xA4"},
        {"InvalidBytesForNamedUtf8", "Jyv\xE4skyl\xE4", "application/json; charset=utf-8", false,
         ""},
        {"CutSequenceForNamedUtf8", "ok\xC3", "text/plain; charset=utf-8", false, ""},
        {"CutSequenceWithoutCharsetIsLatin1", "ok\xC3", "", true, "ok\xC3\x83"},
        {"ByteOrderMarkDropped", "\xEF\xBB\xBF{}", "application/json", true, "{}"},
        {"Empty", "", "", true, ""},
    };
}

class DecodeBody : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBody, DecodesByCharset) {
    const DecodeCase& c = GetParam();
    const net::DecodedText decoded = net::decodeBody(c.body, c.contentType);
    EXPECT_EQ(decoded.ok, c.ok) << decoded.error;
    if (c.ok) {
        EXPECT_EQ(decoded.text, c.text);
    } else {
        // A failure is told apart by its message, which must say the bytes are not valid UTF-8.
        EXPECT_NE(decoded.error.find("not valid utf-8"), std::string::npos) << decoded.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeBody, testing::ValuesIn(decodeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
