/*
 * Routes each information-port request by its encoded path to the feed, a station picture or a
 * placeholder tile, and answers 404 for anything else. The feed and the pictures are kept as
 * CachedAnswer values tied to the start of the data period. currentPeriod compares the source's
 * period start with the stored one and drops both caches when it differs, so each path calls it
 * before using a cache.
 */
#include "infoserver/services/info_service.h"

#include <QRegularExpression>
#include <QUrl>

#include "infoserver/services/picture_http_answer.h"
#include "infoserver/services/placeholder_tiles.h"

namespace infoserver::services {

namespace {

const QString kFeedPath = QStringLiteral("/weather/info/full");
const QString kPicturePrefix = QStringLiteral("/weather/info/station/");
// Zoom is capped at two digits and x, y at seven; placeholderTile checks the real ranges.
const QRegularExpression kTilePath(
    QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));

}  // namespace

feed::DataPeriod InfoService::currentPeriod() {
    feed::DataPeriod period = mSource.period();
    if (period.startUtc != mPeriodStart) {
        mPeriodStart = period.startUtc;
        mFeed.reset();
        mPictures.clear();
    }
    return period;
}

void InfoService::handle(const QHttpServerRequest& request,
                         const http::HttpsEndpoint::Reply& reply) {
    // The encoded path, so that an id holding "%2F" stays one segment.
    const QString path = request.url().path(QUrl::FullyEncoded);
    if (path == kFeedPath) {
        const feed::DataPeriod period = currentPeriod();
        if (!mFeed)
            mFeed.emplace(http::HttpAnswer::json(mSource.feed()), period.startUtc, true);
        reply(
            mFeed->answerTo(http::RequestConditions::of(request), mSource.nowUtc(), period.endUtc));
        return;
    }
    if (path.startsWith(kPicturePrefix)) {
        const QString segment = path.mid(kPicturePrefix.size());
        // The empty and slash checks run on the encoded segment, so a decoded id may itself
        // contain '/'.
        if (!segment.isEmpty() && !segment.contains('/')) {
            servePicture(QUrl::fromPercentEncoding(segment.toUtf8()),
                         http::RequestConditions::of(request), reply);
            return;
        }
    }
    if (const auto match = kTilePath.match(path); match.hasMatch()) {
        // A tile outside the pyramid falls through to the 404 below.
        if (auto tile = placeholderTile(match.captured(1).toInt(), match.captured(2).toInt(),
                                        match.captured(3).toInt())) {
            reply({200, "image/png", *tile, {}});
            return;
        }
    }
    reply(http::HttpAnswer::text(404, QStringLiteral("not found")));
}

void InfoService::servePicture(const QString& presetId, const http::RequestConditions& request,
                               const http::HttpsEndpoint::Reply& reply) {
    const feed::DataPeriod period = currentPeriod();
    if (const auto cached = mPictures.constFind(presetId); cached != mPictures.constEnd()) {
        reply(cached->answerTo(request, mSource.nowUtc(), period.endUtc));
        return;
    }
    // Made or fetched now, perhaps answered later; kept only if the period has not moved on.
    mSource.picture(presetId, [this, presetId, request, reply,
                               start = period.startUtc](upstream::PictureAnswer picture) {
        http::HttpAnswer answer = pictureHttpAnswer(std::move(picture));
        // Failures are passed on uncached, so a later request for the same preset tries again.
        if (answer.status != 200) {
            reply(std::move(answer));
            return;
        }
        const feed::DataPeriod now = currentPeriod();
        const http::CachedAnswer made(std::move(answer), start, false);
        if (now.startUtc == start)
            mPictures.insert(presetId, made);
        // The answer uses the end of the current period, whether or not it was stored.
        reply(made.answerTo(request, mSource.nowUtc(), now.endUtc));
    });
}

}  // namespace infoserver::services
