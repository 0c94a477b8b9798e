#pragma once

// Reads the requests of one connection as their bytes arrive, once, and passes on only whole
// requests whose head can be read one way: every head that Qt HttpServer could read differently
// from a strict reading (a space before a colon, a folded line, two lengths, a bare CR, ...) is
// refused, as is a body that would be large or of unknown length, once the head is in and before
// anyone reads the body. Only GET is served, so no honest client sends much.

#include <QByteArray>
#include <QByteArrayView>

namespace infoserver::http {

class RequestGate {
public:
    static constexpr int kMaxFields = 100;

    RequestGate(qint64 maxHeadBytes, qint64 maxBodyBytes)
        : mMaxHead(maxHeadBytes), mMaxBody(maxBodyBytes) {}

    struct Refusal {
        int status = 0;  // 0: none
        QByteArray reason;
    };
    struct Step {
        qsizetype used = 0;     // bytes of the input taken
        bool complete = false;  // a whole request ends there: takeRequest() hands it over
        Refusal refusal;        // the first refusal ends the connection
    };
    // Takes bytes up to the end of the current request at most.
    [[nodiscard]] Step take(QByteArrayView bytes);
    // The request that has just been completed, head and body, as passed.
    [[nodiscard]] QByteArray takeRequest();

    // Bytes looked at so far, each search and check counted: what the gate's work grows with.
    [[nodiscard]] qint64 bytesExamined() const { return mExamined; }

private:
    [[nodiscard]] qsizetype headEnd(QByteArrayView bytes) const;
    Refusal headEnded();

    qint64 mMaxHead;
    qint64 mMaxBody;
    QByteArray mRequest;      // the current request so far
    qsizetype mHeadSize = 0;  // of mRequest, once the head is complete
    qint64 mBodyLeft = 0;     // bytes of the current body still to come
    bool mComplete = false;
    qint64 mExamined = 0;
};

}  // namespace infoserver::http
