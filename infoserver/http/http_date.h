#pragma once

// HTTP dates (RFC 9110's IMF-fixdate), as the server writes them in Last-Modified and reads them
// in If-Modified-Since, and as upstreams write them in Retry-After.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace infoserver::http {

// An HTTP date ("Wed, 16 Dec 2026 07:40:00 GMT") and back; an invalid QDateTime if unreadable.
[[nodiscard]] QByteArray httpDate(const QDateTime& time);
[[nodiscard]] QDateTime parseHttpDate(QByteArrayView text);

}  // namespace infoserver::http
