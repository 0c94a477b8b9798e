/*
 * Serves camera pictures by preset id from a short-lived cache, fetching a missing or stale
 * picture once, however many callers ask for it while that fetch runs. picture() answers from
 * mPictures, or queues the reply in mWaiting and starts the fetch only for the first waiter.
 * finish() then answers every queued reply alike and stores the picture only if it is good.
 * keepOnly() trims the cache from outside.
 */
#include "infoserver/upstream/camera_pictures.h"

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/live_endpoints.h"
#include "infoserver/upstream/upstream_request.h"

namespace infoserver::upstream {

namespace {

constexpr qint64 kPictureLifetimeSecs = 10 * 60;  // Digitraffic's cameras update about this often

}  // namespace

CameraPictures::CameraPictures(QUrl base, QNetworkAccessManager& network, UpstreamShared& shared)
    : mBase(std::move(base)), mNetwork(network), mShared(shared) {}

void CameraPictures::picture(const QString& presetId, PictureReply reply) {
    // The cache is checked against the clock each time: a picture fetched 599 seconds ago is still
    // served, and one fetched 600 seconds ago is fetched again.
    if (const auto kept = mPictures.constFind(presetId);
        kept != mPictures.constEnd() &&
        kept->fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) < kPictureLifetimeSecs) {
        reply(PictureAnswer::picture(kept->jpeg));
        return;
    }
    auto& waiting = mWaiting[presetId];
    waiting.push_back(std::move(reply));
    if (waiting.size() > 1)
        return;  // one fetch serves everyone who asks meanwhile
    fetchUpstream(mNetwork,
                  upstreamRequest(pictureUrl(mBase, presetId), mShared.extraCaCertificates),
                  mLimits, mShared.context, [this, presetId](const UpstreamAnswer& answer) {
                      mShared.deprecations.note("Digitraffic camera pictures", answer, true);
                      finish(presetId, answer);
                  });
}

void CameraPictures::finish(const QString& presetId, const UpstreamAnswer& answer) {
    // Taking the waiters out first leaves the preset with no pending fetch, so a request made
    // while these replies run is not queued behind a fetch that is already over.
    const std::vector<PictureReply> waiting = mWaiting.take(presetId);
    QString failure = answer.failure;
    // A body that does not start with these three bytes counts as a failure even when the fetch
    // itself succeeded. Failures are never cached, so the next request tries again.
    if (failure.isEmpty() && !answer.body.startsWith("\xFF\xD8\xFF"))
        failure = QStringLiteral("the answer is not a JPEG");
    if (!failure.isEmpty()) {
        common::serverLog("Picture " + answer.url.toString(QUrl::FullyEncoded) + ": " + failure);
        for (const auto& reply : waiting)
            reply(PictureAnswer::none(answer.pastDeadline ? PictureAnswer::Outcome::TooSlow
                                                          : PictureAnswer::Outcome::Failed));
        return;
    }
    mPictures.insert(presetId, {answer.body, QDateTime::currentDateTimeUtc()});
    for (const auto& reply : waiting)
        reply(PictureAnswer::picture(answer.body));
}

void CameraPictures::keepOnly(const QSet<QString>& presetIds) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = mPictures.begin(); it != mPictures.end();) {
        if (!presetIds.contains(it.key()) || it->fetchedUtc.secsTo(now) >= kPictureLifetimeSecs)
            it = mPictures.erase(it);
        else
            ++it;
    }
}

}  // namespace infoserver::upstream
