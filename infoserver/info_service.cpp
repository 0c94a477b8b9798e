/*
 * Routes each request by its encoded path to the feed, a station picture or a placeholder tile,
 * and answers 404 to anything else.
 */
#include "infoserver/info_service.h"

#include <QRegularExpression>
#include <QUrl>

#include "infoserver/placeholder_tiles.h"

namespace {

const QString kFeedPath = QStringLiteral("/weather/info/full");
const QString kPicturePrefix = QStringLiteral("/weather/info/station/");
const QRegularExpression kTilePath(
    QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));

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
            // The picture source is given the reply itself, so it may answer later. The id is
            // decoded only now, so it may hold characters such as '/'.
            mSource.picture(QUrl::fromPercentEncoding(segment.toUtf8()), reply);
            return;
        }
    }
    // The pattern limits the numbers to 2 and 7 digits, so toInt cannot overflow; when
    // placeholderTile gives nothing, the request falls through to 404.
    if (const auto match = kTilePath.match(path); match.hasMatch()) {
        if (auto tile = placeholderTile(match.captured(1).toInt(), match.captured(2).toInt(),
                                        match.captured(3).toInt())) {
            reply({200, "image/png", *tile});
            return;
        }
    }
    reply(HttpAnswer::text(404, QStringLiteral("not found")));
}
