// The live feed's cameras: the camera list with its presets that have current pictures, and the
// pictures themselves, fetched on demand.

#include "infoserver/digitraffic_cameras.h"
#include "infoserver/live_feed.h"
#include "infoserver/server_log.h"

namespace {

// A cached picture is served while younger than this and pruned at each camera refresh once it is
// this old; both checks use the system clock, not mNowUtc.
constexpr qint64 kPictureLifetimeSecs = 10 * 60;  // Digitraffic's cameras update about this often

// Appends `suffix` after dropping the base's trailing slashes and its query, so a base path
// /api/stations/ with suffix /data gives /api/stations/data; the path is taken fully encoded and
// set back in tolerant mode, so its percent escapes are kept rather than encoded again.
QUrl withPath(const QUrl& base, const QString& suffix) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith('/'))
        path.chop(1);
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path + suffix, QUrl::TolerantMode);
    return url;
}

}  // namespace

void LiveFeed::refreshCameras() {
    const QUrl list = mEndpoints.digitrafficStations;
    // The list and its /data counterpart are fetched together, and `apply` gets them in that
    // order: answers[0] is the camera list and answers[1] the picture times.
    fetchSource(
        kCameras, {list, withPath(list, "/data")},
        [this](std::vector<UpstreamAnswer>& answers) { applyCameras(answers[0], answers[1]); });
}

void LiveFeed::applyCameras(const UpstreamAnswer& list, const UpstreamAnswer& pictureTimes) {
    const Source& source = mSources[kCameras];
    // Each of the two answers is applied on its own, so a failed picture-times answer keeps the
    // last good times and still lets a good list replace the old one, and the other way round.
    if (usable(source, pictureTimes)) {
        PictureTimes times = pictureTimesFromDigitraffic(pictureTimes.body);
        if (times.error.isEmpty())
            mPictureTimes = std::move(times.ofPreset);
        else
            serverLog("Digitraffic cameras: unusable picture times (" + times.error +
                      "); keeping the last good ones");
    }
    if (usable(source, list)) {
        CameraConversion converted = camerasFromDigitraffic(list.body);
        if (usableStations(source.name, converted.dropped, converted.error,
                           converted.cameras.empty()))
            mCameraList = std::move(converted.cameras);
    }
    // Run even when neither answer was usable, so cameras whose pictures aged meanwhile drop out,
    // and mPresetIds, which the pruning below and picture() rely on, follows the current feed.
    updateCurrentCameras();
    // Pictures of presets that left the feed, or that are too old, go.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Erasing through the iterator keeps the loop valid; a picture fetched 600 s ago or more goes,
    // one fetched 599 s ago stays, as does any picture of a preset still in the feed.
    for (auto it = mPictures.begin(); it != mPictures.end();) {
        if (!mPresetIds.contains(it.key()) || it->fetchedUtc.secsTo(now) >= kPictureLifetimeSecs)
            it = mPictures.erase(it);
        else
            ++it;
    }
    serverLog(QStringLiteral("Digitraffic cameras: %1 camera stations, %2 presets")
                  .arg(mCameras.size())
                  .arg(mPresetIds.size()));
}

void LiveFeed::updateCurrentCameras() {
    // Judged at the feed clock mNowUtc, so a replay sees the cameras as they were when its answers
    // were recorded.
    CurrentCameras current = camerasWithCurrentPictures(mCameraList, mPictureTimes, mNowUtc());
    // Logged only when the left-out list differs from the last one, so a steady set of stale
    // cameras is not logged again at every request.
    if (current.leftOut != mLastCamerasLeftOut) {
        for (const QString& leftOut : current.leftOut)
            serverLog("Digitraffic cameras: left out " + leftOut);
        mLastCamerasLeftOut = current.leftOut;
    }
    mCameras = std::move(current.cameras);
    // Rebuilt from scratch, so a preset that left the feed can no longer be fetched through
    // picture().
    mPresetIds.clear();
    for (const Json& camera : mCameras) {
        for (const Json& preset : camera["properties"]["presets"])
            mPresetIds.insert(QString::fromStdString(preset["id"].get<std::string>()));
    }
}

QUrl LiveFeed::pictureUrl(const QUrl& base, const QString& presetId) {
    // For base path /pictures and id a/b this gives /pictures/a%2Fb.jpg; percent-encoding the id
    // keeps a slash or question mark in it from making a new segment or a query.
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith('/'))
        path += '/';
    path += QString::fromLatin1(QUrl::toPercentEncoding(presetId)) + ".jpg";
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

void LiveFeed::picture(const QString& presetId, HttpsEndpoint::Reply reply) {
    // Only ids of the current feed ever become requests.
    if (!mPresetIds.contains(presetId)) {
        reply(HttpAnswer::text(404, QStringLiteral("no such preset")));
        return;
    }
    // A cached picture younger than the lifetime answers at once; an older one stays in the cache
    // until a new fetch replaces it or the next camera refresh prunes it.
    if (const auto cached = mPictures.constFind(presetId);
        cached != mPictures.constEnd() &&
        cached->fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) < kPictureLifetimeSecs) {
        reply(HttpAnswer::jpeg(cached->jpeg));
        return;
    }
    // Callers of the same preset queue here; only the first one starts a fetch, and finishPicture
    // answers the whole queue.
    auto& waiting = mWaitingForPicture[presetId];
    waiting.push_back(std::move(reply));
    if (waiting.size() > 1)
        return;  // one fetch serves everyone who asks meanwhile
    fetchUpstream(mPictureNetwork, requestFor(pictureUrl(mEndpoints.weathercamPictures, presetId)),
                  mPictureLimits, this, [this, presetId](UpstreamAnswer answer) {
                      noteHead("Digitraffic camera pictures", answer, true);
                      finishPicture(presetId, answer);
                  });
}

void LiveFeed::finishPicture(const QString& presetId, const UpstreamAnswer& answer) {
    // Taken out of the map, not only read, so any request after this point starts a fetch of its
    // own instead of joining one that has ended.
    const std::vector<HttpsEndpoint::Reply> waiting = mWaitingForPicture.take(presetId);
    QString failure = answer.failure;
    // The body must begin with the JPEG start-of-image bytes; any other body counts as a failure
    // even when the fetch itself succeeded.
    if (failure.isEmpty() && !answer.body.startsWith("\xFF\xD8\xFF"))
        failure = QStringLiteral("the answer is not a JPEG");
    if (!failure.isEmpty()) {
        serverLog("Picture " + answer.url.toString(QUrl::FullyEncoded) + ": " + failure);
        // Every waiting caller gets the same answer: 504 when the fetch ran past its deadline,
        // else 502; nothing is cached, so the next request tries again.
        for (const auto& reply : waiting)
            reply(answer.pastDeadline
                      ? HttpAnswer::text(504, QStringLiteral("the camera took too long to answer"))
                      : HttpAnswer::text(
                            502, QStringLiteral("the camera picture could not be fetched")));
        return;
    }
    // Stamped with the system clock, the same one the lifetime checks compare against.
    mPictures.insert(presetId, {answer.body, QDateTime::currentDateTimeUtc()});
    for (const auto& reply : waiting)
        reply(HttpAnswer::jpeg(answer.body));
}
