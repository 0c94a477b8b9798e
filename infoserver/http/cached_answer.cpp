/*
 * Builds the bytes and validators of an answer once, in the constructor, and answers each request
 * from them in answerTo, using the headers RequestConditions::of gathered. The ETag comes from the
 * plain body's SHA-256, and the gzip copy has a suffixed tag of its own. answerTo picks the
 * encoding, sets ETag, Last-Modified, Cache-Control and Vary, and turns the answer into a bodiless
 * 304 when the client's validators match.
 */
#include "infoserver/http/cached_answer.h"

#include <QCryptographicHash>
#include <algorithm>

#include "infoserver/http/gzip.h"
#include "infoserver/http/http_date.h"

namespace infoserver::http {

namespace {

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    // Names compare case-insensitively and the first match wins; a missing header gives empty
    // bytes, which later code treats as absent.
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Whether Accept-Encoding allows gzip: listed (or "*") without q=0.
bool acceptsGzip(const QByteArray& acceptEncoding) {
    // Example: "gzip;q=0, *" skips gzip as refused and accepts through "*"; "br, deflate" gives
    // false.
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        if (coding != "gzip" && coding != "x-gzip" && coding != "*")
            continue;
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed().toLower();
            // A q value that does not parse reads as 0 and so refuses too.
            if (parameter.startsWith("q=") && parameter.mid(2).toDouble() <= 0)
                refused = true;
        }
        if (!refused)
            return true;
    }
    return false;
}

bool etagListed(const QByteArray& ifNoneMatch, const QByteArray& etag) {
    for (QByteArray listed : ifNoneMatch.split(',')) {
        listed = listed.trimmed();
        if (listed == "*")
            return true;
        // If-None-Match compares weakly: a proxy may have marked our tag weak.
        if (listed.startsWith("W/"))
            listed = listed.mid(2);
        if (listed == etag)
            return true;
    }
    return false;
}

}  // namespace

CachedAnswer::CachedAnswer(HttpAnswer answer, QDateTime lastModified, bool compress)
    : mAnswer(std::move(answer)), mLastModified(std::move(lastModified)) {
    // The first 32 hex digits, 128 bits of the hash, make the tag, so the same body always gets
    // the same tag.
    const QByteArray hash =
        QCryptographicHash::hash(mAnswer.body, QCryptographicHash::Sha256).toHex().left(32);
    mEtag = '"' + hash + '"';
    if (compress) {
        mGzip = gzipCompressed(mAnswer.body);
        // The suffix keeps the compressed bytes' tag distinct from the plain one.
        mGzipEtag = '"' + hash + "-gzip\"";
    }
}

RequestConditions RequestConditions::of(const QHttpServerRequest& request) {
    return {headerValue(request, "Accept-Encoding"), headerValue(request, "If-None-Match"),
            headerValue(request, "If-Modified-Since")};
}

HttpAnswer CachedAnswer::answerTo(const RequestConditions& request, const QDateTime& nowUtc,
                                  const QDateTime& expiresUtc) const {
    // An empty gzip copy, whether never made or failed, means plain bytes for everyone.
    const bool gzip = !mGzip.isEmpty() && acceptsGzip(request.acceptEncoding);
    const QByteArray& etag = gzip ? mGzipEtag : mEtag;
    // A period already past gives max-age=0 rather than a negative value.
    const qint64 maxAge = std::max<qint64>(0, nowUtc.secsTo(expiresUtc));

    HttpAnswer answer{200, mAnswer.contentType, {}, {}};
    answer.headers = {{"ETag", etag},
                      {"Last-Modified", httpDate(mLastModified)},
                      {"Cache-Control", "public, max-age=" + QByteArray::number(maxAge)}};
    // Sent for both encodings whenever a gzip copy exists, so caches keep the two apart.
    if (!mGzip.isEmpty())
        answer.headers.emplaceBack("Vary", "Accept-Encoding");

    const QByteArray& ifNoneMatch = request.ifNoneMatch;
    bool unchanged = false;
    // When If-None-Match is present it decides alone and If-Modified-Since is ignored; either tag
    // matches, whichever encoding this answer would use.
    if (!ifNoneMatch.isEmpty()) {
        unchanged = etagListed(ifNoneMatch, mEtag) ||
                    (!mGzip.isEmpty() && etagListed(ifNoneMatch, mGzipEtag));
    } else if (const QDateTime since = parseHttpDate(request.ifModifiedSince); since.isValid()) {
        // HTTP dates have whole seconds.
        unchanged = mLastModified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
    }
    if (unchanged) {
        // The 304 keeps ETag, Last-Modified, Cache-Control and Vary but has no content type and no
        // body.
        answer.status = 304;
        answer.contentType.clear();
        return answer;
    }
    if (gzip) {
        answer.body = mGzip;
        answer.headers.emplaceBack("Content-Encoding", "gzip");
    } else {
        answer.body = mAnswer.body;
    }
    return answer;
}

}  // namespace infoserver::http
