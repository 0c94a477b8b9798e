// Decoding an HTTP body by the charset of its Content-Type, as every text answer is decoded.
// Input: the Content-Type value, a line end, then the body.

#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "net/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [contentType, body] = splitFirstLine(data, size);
    (void)net::charsetOf(contentType);
    const net::DecodedText text = net::decodeBody(body, contentType);
    // What comes out is UTF-8: the program makes JSON and trace lines of it.
    if (text.ok) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded =
            utf8.decode(QByteArrayView(text.text.data(), qsizetype(text.text.size())));
        if (utf8.hasError())
            std::abort();
    }
    return 0;
}
