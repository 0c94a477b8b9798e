#include "infoserver/request_gate.h"

#include <QList>
#include <algorithm>

namespace {

// The head ends at its first empty line; bare LF line ends are taken as Qt's parser takes them.
// Looks from `from` on, so that a head dripped byte by byte is not searched again each time.
qsizetype headEnd(const QByteArray& head, qsizetype from) {
    const qsizetype crlf = head.indexOf("\n\r\n", from);
    const qsizetype lf = head.indexOf("\n\n", from);
    if (crlf < 0)
        return lf < 0 ? -1 : lf + 2;
    if (lf < 0 || crlf < lf)
        return crlf + 3;
    return lf + 2;
}

}  // namespace

RequestGate::Refusal RequestGate::take(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        if (mBodyLeft > 0) {
            const qsizetype skipped =
                static_cast<qsizetype>(std::min<qint64>(mBodyLeft, bytes.size()));
            mBodyLeft -= skipped;
            bytes = bytes.sliced(skipped);
            continue;
        }
        if (mHead.isEmpty()) {
            // Empty lines before a request line are allowed and ignored.
            while (!bytes.isEmpty() && (bytes.front() == '\r' || bytes.front() == '\n'))
                bytes = bytes.sliced(1);
            if (bytes.isEmpty())
                break;
        }
        const qsizetype before = mHead.size();
        // Only as much as could still complete a head of the allowed size is kept.
        const qsizetype room = static_cast<qsizetype>(mMaxHead) + 1 - before;
        mHead.append(bytes.first(std::min(bytes.size(), room)));
        const qsizetype end = headEnd(mHead, std::max<qsizetype>(0, before - 2));
        if (end < 0 || end > mMaxHead) {
            if (mHead.size() > mMaxHead)
                return {431, "request head over " + QByteArray::number(mMaxHead) + " bytes"};
            break;  // all taken, the head goes on
        }
        bytes = bytes.sliced(end - before);
        mHead.truncate(end);
        if (Refusal refusal = headEnded(); refusal.status != 0)
            return refusal;
    }
    return {};
}

RequestGate::Refusal RequestGate::headEnded() {
    const QList<QByteArray> lines = mHead.split('\n');
    mHead.clear();
    mBodyLeft = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "transfer-encoding")
            return {411, "a body of unknown length (Transfer-Encoding)"};
        if (name == "content-length") {
            bool isNumber = false;
            const qint64 length = value.toLongLong(&isNumber);
            const bool digitsOnly =
                !value.isEmpty() && std::all_of(value.begin(), value.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
            if (!isNumber || !digitsOnly) {
                if (digitsOnly)  // too many digits for a number
                    return {413,
                            "body of " + value + " bytes over " + QByteArray::number(mMaxBody)};
                return {400, "bad Content-Length"};
            }
            if (length > mMaxBody)
                return {413, "body of " + QByteArray::number(length) + " bytes over " +
                                 QByteArray::number(mMaxBody)};
            mBodyLeft = std::max(mBodyLeft, length);
        }
    }
    return {};
}
