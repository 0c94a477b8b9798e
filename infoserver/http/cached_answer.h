#pragma once

// An answer made once per data period and served from memory until the period ends: its bytes
// plain and gzip-compressed, and what clients and caching proxies need to keep it and to ask
// whether it changed (a strong ETag, Last-Modified, Cache-Control max-age).

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHttpServerRequest>

#include "infoserver/http/http_answer.h"

namespace infoserver::http {

// What of a request decides the answer to it, kept for an answer that comes later.
struct RequestConditions {
    QByteArray acceptEncoding;
    QByteArray ifNoneMatch;
    QByteArray ifModifiedSince;

    [[nodiscard]] static RequestConditions of(const QHttpServerRequest& request);
};

class CachedAnswer {
public:
    // `compress`: keep a gzip copy too (worth it for text, not for JPEG).
    CachedAnswer(HttpAnswer answer, QDateTime lastModified, bool compress);

    // The answer to one request at `nowUtc` for data that holds until `expiresUtc`: 304 when
    // the client's copy is this one, otherwise 200 with the bytes the client accepts.
    [[nodiscard]] HttpAnswer answerTo(const RequestConditions& request, const QDateTime& nowUtc,
                                      const QDateTime& expiresUtc) const;

    [[nodiscard]] const QByteArray& plain() const { return mAnswer.body; }

private:
    HttpAnswer mAnswer;
    QByteArray mGzip;
    QByteArray mEtag;  // of the plain bytes; the gzip bytes have their own
    QByteArray mGzipEtag;
    QDateTime mLastModified;
};

}  // namespace infoserver::http
