#pragma once

// One GET of an upstream answer with the limits that an untrusted peer needs: a size cap
// counted after decompression, an overall deadline beside the silence time-out, and what the
// answer's head says of the endpoint's future (Deprecation, Sunset) and of the peer's load
// (429 or 503, Retry-After).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QObject;

namespace infoserver::upstream {

struct UpstreamLimits {
    qint64 maxBytes = 64 * 1024 * 1024;
    std::chrono::milliseconds silence{60000};
    std::chrono::milliseconds deadline{120000};
};

struct UpstreamAnswer {
    QUrl url;
    int status = 0;   // 0 when no answer head came
    QByteArray body;  // whole; empty unless `failure` is
    QString failure;  // why there is no usable answer; empty for a whole 200 within the limits
    bool pastDeadline = false;
    bool busy = false;        // 429 or 503: the peer asks to be left alone
    QDateTime retryAfterUtc;  // from Retry-After, when it came and was readable
    QByteArray deprecation;   // the Deprecation and Sunset fields as they came
    QByteArray sunset;
};

// Starts the request; `done` runs once with what came, on the event loop of `context` (never
// after `context` is gone).
void fetchUpstream(QNetworkAccessManager& network, QNetworkRequest request,
                   const UpstreamLimits& limits, QObject* context,
                   std::function<void(UpstreamAnswer)> done);

// A Retry-After value (seconds or an HTTP date) as a moment after `nowUtc`; invalid when
// unreadable.
[[nodiscard]] QDateTime retryAfterTime(const QByteArray& value, const QDateTime& nowUtc);

// The day a Sunset field names ("Tue, 13 Apr 2027 00:00:00 GMT"; servers also write the day
// without its zero, and the blank after the comma has been seen missing); invalid for "TBD"
// and anything else unreadable.
[[nodiscard]] QDate sunsetDay(const QByteArray& value);

}  // namespace infoserver::upstream
