#pragma once

// Turning an HTTP body into text by the charset of its Content-Type.

#include <QByteArray>
#include <QByteArrayView>
#include <string>

namespace net {

struct DecodedText {
    bool ok = false;
    std::string text;   // UTF-8
    std::string error;  // why the body could not be decoded
};

// The charset parameter of a Content-Type value ("text/plain; charset=\"UTF-8\"" gives
// "UTF-8"); empty when none is named.
[[nodiscard]] QByteArray charsetOf(QByteArrayView contentType);

// A named charset is obeyed; bytes that are invalid in it fail. A name that the decoder lacks
// means Latin-1. Without a name the body is UTF-8 when its bytes are valid UTF-8 (JSON is UTF-8
// and servers often leave the charset out), else Latin-1.
[[nodiscard]] DecodedText decodeBody(QByteArrayView body, QByteArrayView contentType);

}  // namespace net
