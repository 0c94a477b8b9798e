/*
 * Splits the byte stream of one connection into whole requests. take() gathers head bytes into
 * mRequest until headEnd() finds the blank line. headEnded() then checks the head line by line and
 * sets how many body bytes follow, and take() copies exactly that many and reports the request
 * complete. After a complete step the caller must call takeRequest() before passing more bytes,
 * because take() takes nothing while mComplete is set. mExamined grows with every byte searched or
 * checked, so a head that was searched is counted again when it is checked.
 */
#include "infoserver/http/request_gate.h"

#include <algorithm>

namespace infoserver::http {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// RFC 9110's token characters: what a method and a field name are made of.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c))
        return true;
    // Letters and digits are handled above; these are the remaining symbols a token may hold.
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// The line is split at its first and last space, so any extra space would fall inside the target,
// which refuses it. first <= 0 rejects a leading space or no space at all; last <= first + 1
// rejects a single space or an empty target. Example: "GET / HTTP/1.1" gives method "GET", target
// "/" and the 8-byte version "HTTP/1.1".
bool isRequestLine(QByteArrayView line) {
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1)
        return false;
    const QByteArrayView target = line.sliced(first + 1, last - first - 1);
    const QByteArrayView version = line.sliced(last + 1);
    return isToken(line.first(first)) &&
           std::none_of(target.begin(), target.end(),
                        [](char c) { return c == ' ' || isControl(c); }) &&
           version.size() == 8 && version.startsWith("HTTP/") && isDigit(version[5]) &&
           version[6] == '.' && isDigit(version[7]);
}

QByteArrayView trimmedOfBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

}  // namespace

RequestGate::Step RequestGate::take(QByteArrayView bytes) {
    Step step;
    // At most one request is taken per call: once mComplete is set, the rest of bytes is left, and
    // step.used tells the caller where the next request begins.
    while (!bytes.isEmpty() && !mComplete) {
        // The head is done, so only the body remains; it is copied unchecked up to mBodyLeft
        // bytes, and the break ends the call whether or not the body is whole.
        if (mHeadSize > 0) {
            const qsizetype body =
                static_cast<qsizetype>(std::min<qint64>(mBodyLeft, bytes.size()));
            mRequest.append(bytes.first(body));
            mBodyLeft -= body;
            step.used += body;
            bytes = bytes.sliced(body);
            mComplete = mBodyLeft == 0;
            break;
        }
        if (mRequest.isEmpty()) {
            // Empty lines before a request line are allowed and ignored.
            while (!bytes.isEmpty() && (bytes.front() == '\r' || bytes.front() == '\n')) {
                bytes = bytes.sliced(1);
                ++step.used;
                ++mExamined;
            }
            if (bytes.isEmpty())
                break;
        }
        // Only as much as could still complete a head of the allowed size is looked at.
        const qsizetype room = static_cast<qsizetype>(mMaxHead) - mRequest.size();
        const QByteArrayView window = bytes.first(std::min(bytes.size(), room + 1));
        const qsizetype end = headEnd(window);
        mExamined += end < 0 ? window.size() : end;
        if (end > room || (end < 0 && window.size() > room)) {
            step.refusal = {431, "request head over " + QByteArray::number(mMaxHead) + " bytes"};
            return step;
        }
        const qsizetype taken = end < 0 ? window.size() : end;
        mRequest.append(window.first(taken));
        step.used += taken;
        bytes = bytes.sliced(taken);
        // With no end found, the window was at most room bytes and so held all remaining input;
        // the loop therefore ends with the request still incomplete.
        if (end < 0)
            continue;
        mHeadSize = mRequest.size();
        step.refusal = headEnded();
        if (step.refusal.status != 0)
            return step;
        // A head without Content-Length leaves mBodyLeft at 0 and is complete by itself; otherwise
        // the next pass copies the body.
        mComplete = mBodyLeft == 0;
    }
    step.complete = mComplete;
    return step;
}

QByteArray RequestGate::takeRequest() {
    // Resets the parse state so the next take() starts a new head; mExamined is kept as a running
    // total.
    mComplete = false;
    mHeadSize = 0;
    mBodyLeft = 0;
    return std::exchange(mRequest, QByteArray());
}

// The head ends at its first empty line; bare LF line ends are taken as Qt's parser takes them.
// Returns the bytes of `bytes` up to the end, or -1. The end may begin in the head so far, so
// that a head dripped byte by byte is not searched again each time.
qsizetype RequestGate::headEnd(QByteArrayView bytes) const {
    // Negative indexes reach back into the head already held, so a blank line split across two
    // calls is still found; before the start the result is NUL, which matches no line end.
    // Example: the held head ends "\r\n\r" and the new bytes are "\n": i is 0, at(-1) is '\r' and
    // at(-2) is '\n', so 1 is returned.
    const auto at = [&](qsizetype i) {
        if (i >= 0)
            return bytes[i];
        return mRequest.size() + i >= 0 ? mRequest[mRequest.size() + i] : '\0';
    };
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        // A line feed ends the head when the line before it is empty, meaning the LF is preceded
        // directly by LF, or by a CR that itself follows an LF.
        if (at(i - 1) == '\n' || (at(i - 1) == '\r' && at(i - 2) == '\n'))
            return i + 1;
    }
    return -1;
}

RequestGate::Refusal RequestGate::headEnded() {
    // mHeadSize includes the blank line, so the loop below always reaches an empty line and
    // returns from inside it; lineEnd is never -1.
    const QByteArrayView head = QByteArrayView(mRequest).first(mHeadSize);
    mExamined += head.size();
    mBodyLeft = 0;
    int fields = 0;
    int lengths = 0;
    qsizetype at = 0;
    for (bool first = true;; first = false) {
        const qsizetype lineEnd = head.indexOf('\n', at);
        QByteArrayView line = head.sliced(at, lineEnd - at);
        at = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r'))
            return {400, "a CR that ends no line"};
        if (line.isEmpty())
            return {};  // the end of the head
        if (first) {
            if (!isRequestLine(line))
                return {400, "bad request line"};
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t')
            return {400, "a folded header line"};
        if (++fields > kMaxFields)
            return {431, "over " + QByteArray::number(kMaxFields) + " header fields"};
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !isToken(line.first(colon)))
            return {400, "bad header name"};
        // Blanks around the value are dropped before the checks, so "Content-Length:  12 " reads
        // as "12"; tab is the only control character allowed inside a value.
        const QByteArrayView value = trimmedOfBlanks(line.sliced(colon + 1));
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return c != '\t' && isControl(c); }))
            return {400, "a control character in a header"};
        const QByteArray name = line.first(colon).toByteArray().toLower();
        // Any Transfer-Encoding is refused, because the body's length could then be learned only
        // by decoding the body.
        if (name == "transfer-encoding")
            return {411, "a body of unknown length (Transfer-Encoding)"};
        if (name != "content-length")
            continue;
        if (++lengths > 1)
            return {400, "more than one Content-Length"};
        if (value.isEmpty() || !std::all_of(value.begin(), value.end(), isDigit))
            return {400, "bad Content-Length"};
        bool isNumber = false;
        const qint64 length = value.toByteArray().toLongLong(&isNumber);
        if (!isNumber || length > mMaxBody)  // too many digits for a number, or too large
            return {413, "body of " + value.toByteArray() + " bytes over " +
                             QByteArray::number(mMaxBody)};
        // No later field can change this length, since a second Content-Length is refused above.
        mBodyLeft = length;
    }
}

}  // namespace infoserver::http
