#pragma once

// Follows the requests on one connection as their bytes arrive, so that a request whose body
// would be large, or of unknown length, is refused once its head is in, before anyone reads
// the body. Only GET is served, so no honest client sends much.

#include <QByteArray>
#include <QByteArrayView>

class RequestGate {
public:
    RequestGate(qint64 maxHeadBytes, qint64 maxBodyBytes)
        : mMaxHead(maxHeadBytes), mMaxBody(maxBodyBytes) {}

    struct Refusal {
        int status = 0;  // 0: none
        QByteArray reason;
    };
    // Takes the next bytes of the connection; the first refusal ends the connection.
    [[nodiscard]] Refusal take(QByteArrayView bytes);

private:
    Refusal headEnded();

    qint64 mMaxHead;
    qint64 mMaxBody;
    QByteArray mHead;      // the current request's head so far
    qint64 mBodyLeft = 0;  // bytes of the current body still to come
};
