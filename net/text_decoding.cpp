/*
 * Finds the charset parameter of a Content-Type and decodes a body with it through QStringDecoder.
 * Without a name it tries UTF-8, and it falls back to Latin-1 when UTF-8 fails or the named
 * charset is unknown.
 */
#include "net/text_decoding.h"

#include <QList>
#include <QStringDecoder>

namespace net {

namespace {

bool decodeWith(QStringDecoder& decoder, QByteArrayView body, QString& text) {
    text = decoder.decode(body);
    return !decoder.hasError();
}

}  // namespace

QByteArray charsetOf(QByteArrayView contentType) {
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    // Starts at 1 because part 0 is the media type, and the first charset parameter wins. In
    // "text/html; Charset = utf-8", the name side is trimmed and lower-cased to "charset", so the
    // result is "utf-8".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray name = part.mid(equals + 1).trimmed();
        // The size check keeps a lone '"' from being stripped down to nothing.
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        return name;
    }
    return {};
}

DecodedText decodeBody(QByteArrayView body, QByteArrayView contentType) {
    const QByteArray charset = charsetOf(contentType);
    QString text;
    if (!charset.isEmpty()) {
        // Stateless: a sequence cut off at the end is an error, not input kept for later.
        QStringDecoder named(charset.constData(), QStringDecoder::Flag::Stateless);
        // An unknown name leaves the decoder invalid and falls through to Latin-1 below.
        if (named.isValid()) {
            if (!decodeWith(named, body, text)) {
                return {false,
                        {},
                        "the body is not valid " + charset.toStdString() +
                            " text, the charset that its Content-Type names"};
            }
            return {true, text.toStdString(), {}};
        }
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        if (decodeWith(utf8, body, text))
            return {true, text.toStdString(), {}};
    }
    // Latin-1 maps each byte to one character, so this path cannot fail and always answers ok.
    QStringDecoder latin1(QStringDecoder::Latin1);
    const QString latinText = latin1.decode(body);
    return {true, latinText.toStdString(), {}};
}

}  // namespace net
