// The gate follows requests through their bodies, however the bytes are split, and refuses a
// request by its head alone.

#include "infoserver/request_gate.h"

#include <gtest/gtest.h>

namespace {

// Feeds the stream to one gate in slices of chunk bytes, the last one shorter, and returns the
// status of the first refusal, or 0 if none. For example, a 10-byte stream with chunk 7 goes in as
// 7 bytes and then 3. Both gate limits are 64 KiB, which the cases' at-limit and over-limit
// numbers rely on.
int firstRefusal(const QByteArray& stream, qsizetype chunk) {
    RequestGate gate(64 * 1024, 64 * 1024);
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        if (const auto refusal = gate.take(
                QByteArrayView(stream).sliced(at).first(std::min(chunk, stream.size() - at)));
            refusal.status != 0)
            return refusal.status;
    }
    return 0;
}

TEST(RequestGate, RefusesByTheHeadAloneWhereverTheBytesAreSplit) {
    const QByteArray get = "GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // A small body that looks like a request head with a large body: only skipped.
    const QByteArray smallPost =
        "POST /x HTTP/1.1\r\nContent-Length: 45\r\n\r\nGET / HTTP/1.1\r\nContent-Length: "
        "99999999\r\n\r\n";
    // For the head at the limit, "GET / HTTP/1.1\r\nX: " is 19 bytes, plus 65536 − 23 filler
    // bytes, plus the final 4-byte "\r\n\r\n", which makes exactly 65536. The over-limit head
    // never ends, so it must be refused before any blank line arrives.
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
    for (const auto& [name, stream, refusal] : cases) {
        // Chunks of 1 and 7 bytes split the heads, header names, lengths and body boundaries
        // across separate calls to take; the whole-stream chunk checks the same stream in a single
        // call.
        for (const qsizetype chunk : {qsizetype{1}, qsizetype{7}, stream.size()}) {
            SCOPED_TRACE(std::string(name) + ", chunks of " + std::to_string(chunk));
            EXPECT_EQ(firstRefusal(stream, chunk), refusal);
        }
    }
}

}  // namespace
