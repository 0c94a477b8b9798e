// The gate follows requests through their bodies, however the bytes are split, and refuses a
// request by its head alone.

#include "infoserver/http/request_gate.h"

#include <gtest/gtest.h>

#include <QList>

using namespace infoserver::http;

namespace {

// Holds what one run of the gate gave: refusal keeps the status of the first refusal, or 0 when
// none came; requests keeps each completed request in the order it was taken.
struct Passed {
    int refusal = 0;
    QList<QByteArray> requests;  // as handed on
};

// Feeds the stream to a fresh gate in reads of at most chunk bytes and stops at the first refusal.
// For example, a 10-byte stream in chunks of 7 is read as 7 bytes, then 3.
Passed pass(const QByteArray& stream, qsizetype chunk) {
    // Both limits are 64 KiB; the cases "at the limit" and "over the limit" below are sized to
    // exactly this.
    RequestGate gate(64 * 1024, 64 * 1024);
    Passed passed;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        // The last read may be shorter than chunk: the min keeps first() inside the stream.
        QByteArrayView bytes =
            QByteArrayView(stream).sliced(at).first(std::min(chunk, stream.size() - at));
        // One call to take may use only part of a read, for instance stopping where one request
        // ends and the next begins in the same read. So the same read is offered again until
        // nothing of it is left.
        while (!bytes.isEmpty()) {
            const RequestGate::Step step = gate.take(bytes);
            if (step.refusal.status != 0) {
                passed.refusal = step.refusal.status;
                return passed;
            }
            // takeRequest is called only after a step that reports a complete request.
            if (step.complete)
                passed.requests.append(gate.takeRequest());
            bytes = bytes.sliced(step.used);
        }
    }
    return passed;
}

int firstRefusal(const QByteArray& stream, qsizetype chunk) {
    return pass(stream, chunk).refusal;
}

// Each stream must get the same result whether it arrives a byte at a time, in 7-byte pieces that
// cut lines at shifting points, or all at once.
TEST(RequestGate, RefusesByTheHeadAloneWhereverTheBytesAreSplit) {
    const QByteArray get = "GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // A small body that looks like a request head with a large body: only skipped.
    const QByteArray smallPost =
        "POST /x HTTP/1.1\r\nContent-Length: 45\r\n\r\nGET / HTTP/1.1\r\nContent-Length: "
        "99999999\r\n\r\n";
    // A refusal of 0 means the whole stream passes with no refusal.
    const struct {
        const char* name;
        QByteArray stream;
        int refusal;
    } cases[] = {
        {"plain requests", get + get + "\r\n" + get, 0},
        {"bodies are skipped", smallPost + get + smallPost, 0},
        {"bare line feeds", "GET / HTTP/1.1\nContent-Length: 3\n\nabcGET / HTTP/1.1\n\n", 0},
        {"body at the limit", "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", 0},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
        {"after a small body", smallPost + "POST / HTTP/1.1\r\ncontent-length:300000000\r\n\r\n",
         413},
        {"a length of 30 digits",
         "POST / HTTP/1.1\r\nContent-Length: " + QByteArray(30, '9') + "\r\n\r\n", 413},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"a body of unknown length", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"a head at the limit",
         "GET / HTTP/1.1\r\nX: " + QByteArray(64 * 1024 - 23, 'a') + "\r\n\r\n", 0},
        {"a head over the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'a'), 431},
    };
    // The "head at the limit" case is 19 bytes of request line and "X: ", plus 65513 padding
    // bytes, plus the 4-byte end, which is exactly 65536. The "over the limit" case has no end at
    // all, so the 431 must come from its size alone.
    for (const auto& [name, stream, refusal] : cases) {
        for (const qsizetype chunk : {qsizetype{1}, qsizetype{7}, stream.size()}) {
            SCOPED_TRACE(std::string(name) + ", chunks of " + std::to_string(chunk));
            EXPECT_EQ(firstRefusal(stream, chunk), refusal);
        }
    }
}

// Host plus kMaxFields - 1 generated fields makes exactly kMaxFields. The "100 fields" case must
// pass with these, and one more field, X-Last, is refused with 431.
TEST(RequestGate, RefusesEveryHeadThatCouldBeReadTwoWays) {
    const QByteArray post = "POST / HTTP/1.1\r\nHost: localhost\r\n";
    QByteArray fields;
    for (int i = 0; i < RequestGate::kMaxFields - 1; ++i)
        fields += "X-" + QByteArray::number(i) + ": a\r\n";
    const struct {
        const char* name;
        QByteArray head;
        int refusal;
    } cases[] = {
        {"a space before the colon", post + "Content-Length : 5\r\n\r\n", 400},
        {"a tab before the colon", post + "Content-Length\t: 5\r\n\r\n", 400},
        {"two equal lengths", post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", 400},
        {"a list of lengths", post + "Content-Length: 5, 5\r\n\r\n", 400},
        {"a signed length", post + "Content-Length: +5\r\n\r\n", 400},
        {"a hexadecimal length", post + "Content-Length: 0x5\r\n\r\n", 400},
        {"an empty length", post + "Content-Length:\r\n\r\n", 400},
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", 411},
        {"identity, in other letters", post + "transfer-ENCODING: identity\r\n\r\n", 411},
        {"a folded line", post + "X-A: b\r\n Content-Length: 5\r\n\r\n", 400},
        {"a line folded with a tab", post + "X-A: b\r\n\tc\r\n\r\n", 400},
        {"a bare CR in a value", post + "X-A: b\rContent-Length: 5\r\n\r\n", 400},
        {"a bare CR before the end", post + "X-A: b\r\r\n\r\n", 400},
        {"a line without a colon", post + "Content-Length 5\r\n\r\n", 400},
        {"a control character in a value", post + "X-A: b" + QByteArray(1, '\0') + "c\r\n\r\n",
         400},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"100 fields", post + fields + "\r\n", 0},
        {"101 fields", post + fields + "X-Last: a\r\n\r\n", 431},
        {"a plain head", post + "Content-Length: 0\r\nX-A:b\t\r\n\r\n", 0},
    };
    for (const auto& [name, head, refusal] : cases) {
        // Each is split in two reads everywhere, and followed by a request that would be
        // answered a second time by a reader that took a different length.
        const QByteArray stream = head + "GET / HTTP/1.1\r\n\r\n";
        // The step gives about 13 split points per head, and every point for a head under 13
        // bytes. For example, the 9-byte "GET /\r\n\r\n" is split at each of 1 to 8.
        for (qsizetype split = 1; split < head.size();
             split += std::max<qsizetype>(1, head.size() / 13)) {
            SCOPED_TRACE(std::string(name) + ", split at " + std::to_string(split));
            RequestGate gate(64 * 1024, 64 * 1024);
            int status = 0;
            int passed = 0;
            // A nonzero status ends the inner loop, so after a refusal no further bytes are
            // offered, not even those of the second read.
            for (QByteArrayView bytes :
                 {QByteArrayView(stream).first(split), QByteArrayView(stream).sliced(split)}) {
                while (!bytes.isEmpty() && status == 0) {
                    const RequestGate::Step step = gate.take(bytes);
                    status = step.refusal.status;
                    if (step.complete) {
                        // Every passing head has no body, so the first request handed on must be
                        // the head byte for byte, and the second the trailing GET.
                        EXPECT_EQ(gate.takeRequest(),
                                  passed == 0 ? head : "GET / HTTP/1.1\r\n\r\n");
                        ++passed;
                    }
                    bytes = bytes.sliced(step.used);
                }
            }
            EXPECT_EQ(status, refusal);
            // A refused head must hand nothing on: neither itself nor the GET behind it.
            EXPECT_EQ(passed, refusal == 0 ? 2 : 0);
        }
    }
}

// Each request here is 52 bytes, so the stream is 104000 bytes and the bound is 208000. If the
// gate searched the whole buffered head again on each one-byte read, a single head would cost
// about 52·53/2 ≈ 1378 examinations, about 2.7 million for all 2000 heads.
TEST(RequestGate, LooksAtEachByteAboutOnceHoweverTheBytesCome) {
    const QByteArray get = "GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const QByteArray stream = get.repeated(2000);
    for (const qsizetype chunk : {qsizetype{1}, qsizetype{100}, stream.size()}) {
        SCOPED_TRACE(chunk);
        RequestGate gate(64 * 1024, 64 * 1024);
        int passed = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            QByteArrayView bytes =
                QByteArrayView(stream).sliced(at).first(std::min(chunk, stream.size() - at));
            while (!bytes.isEmpty()) {
                const RequestGate::Step step = gate.take(bytes);
                ASSERT_EQ(step.refusal.status, 0);
                if (step.complete) {
                    (void)gate.takeRequest();
                    ++passed;
                }
                bytes = bytes.sliced(step.used);
            }
        }
        EXPECT_EQ(passed, 2000);
        // Searched for its end once and checked once.
        EXPECT_LE(gate.bytesExamined(), 2 * stream.size());
    }
}

}  // namespace
