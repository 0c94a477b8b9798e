/*
 * Keeps the camera document of the feed, built from two answers fetched together: the station list
 * and the times of the newest pictures. It also gates picture requests on that document. refresh()
 * hands both answers to apply(), which replaces the stored list or times only when the answer
 * converts. apply() then calls updateCurrent(), which filters the cameras by picture age and
 * rebuilds mPresetIds. That set answers UnknownPreset in picture() and tells CameraPictures which
 * kept pictures to drop.
 */
#include "infoserver/upstream/camera_source.h"

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/digitraffic_cameras.h"
#include "infoserver/upstream/live_endpoints.h"

namespace infoserver::upstream {

CameraSource::CameraSource(QUrl stationList, QUrl pictures, QNetworkAccessManager& network,
                           QNetworkAccessManager& pictureNetwork, UpstreamShared& shared)
    : UpstreamSource("Digitraffic cameras", network, shared),
      mStationList(std::move(stationList)),
      mPictures(std::move(pictures), pictureNetwork, shared) {}

void CameraSource::refresh() {
    // The callback gets the answers in the order of the URLs, so answers[0] is the station list
    // and answers[1] the picture times.
    fetch({mStationList, withPath(mStationList, "/data")},
          [this](std::vector<UpstreamAnswer>& answers) { apply(answers[0], answers[1]); });
}

void CameraSource::apply(const UpstreamAnswer& list, const UpstreamAnswer& pictureTimes) {
    // The times and the list are taken independently: if the times fail, a new list still goes
    // through, filtered with the last good times.
    if (usable(pictureTimes)) {
        PictureTimes times = pictureTimesFromDigitraffic(pictureTimes.body);
        if (times.error.isEmpty())
            mPictureTimes = std::move(times.ofPreset);
        else
            common::serverLog("Digitraffic cameras: unusable picture times (" + times.error +
                              "); keeping the last good ones");
    }
    if (usable(list)) {
        CameraConversion converted = camerasFromDigitraffic(list.body);
        logLeftOut(converted.dropped);
        if (usableList(converted.error, converted.cameras.empty()))
            mList = std::move(converted.cameras);
    }
    updateCurrent();
    // Pictures of presets that left the feed, or that are too old, go.
    mPictures.keepOnly(mPresetIds);
    common::serverLog(QStringLiteral("Digitraffic cameras: %1 camera stations, %2 presets")
                          .arg(mCameras.size())
                          .arg(mPresetIds.size()));
}

void CameraSource::updateCurrent() {
    // This runs on every apply, even when neither answer was usable, so presets still age out
    // against the current clock between good fetches.
    CurrentCameras current = camerasWithCurrentPictures(mList, mPictureTimes, shared().nowUtc());
    // Comparing with the previous left-out list logs each change once, not again on every refresh.
    if (current.leftOut != mLastLeftOut) {
        for (const QString& leftOut : current.leftOut)
            common::serverLog("Digitraffic cameras: left out " + leftOut);
        mLastLeftOut = current.leftOut;
    }
    mCameras = std::move(current.cameras);
    // Rebuilt from the filtered cameras, so a preset dropped for an old picture is refused by
    // picture() as well.
    mPresetIds.clear();
    for (const Json& camera : mCameras) {
        for (const Json& preset : camera["properties"]["presets"])
            mPresetIds.insert(QString::fromStdString(preset["id"].get<std::string>()));
    }
}

void CameraSource::picture(const QString& presetId, PictureReply reply) {
    // Only ids of the current feed ever become requests.
    if (!mPresetIds.contains(presetId)) {
        reply(PictureAnswer::none(PictureAnswer::Outcome::UnknownPreset));
        return;
    }
    mPictures.picture(presetId, std::move(reply));
}

}  // namespace infoserver::upstream
