#include "infoserver/info_service.h"

#include <QUrl>

namespace {

const QString kFeedPath = QStringLiteral("/weather/info/full");
const QString kPicturePrefix = QStringLiteral("/weather/info/station/");

}  // namespace

void InfoService::handle(const QHttpServerRequest& request, const HttpsEndpoint::Reply& reply) {
    // The encoded path, so that an id holding "%2F" stays one segment.
    const QString path = request.url().path(QUrl::FullyEncoded);
    if (path == kFeedPath) {
        reply(HttpAnswer::json(mSource.feed()));
        return;
    }
    if (path.startsWith(kPicturePrefix)) {
        const QString segment = path.mid(kPicturePrefix.size());
        if (!segment.isEmpty() && !segment.contains('/')) {
            mSource.picture(QUrl::fromPercentEncoding(segment.toUtf8()), reply);
            return;
        }
    }
    reply(HttpAnswer::text(404, QStringLiteral("not found")));
}
