#pragma once

// Digitraffic's camera stations: the list and the times of their newest pictures, fetched on
// each refresh, made into the cameras whose presets have current pictures; and the pictures of
// those presets (CameraPictures). The last good list and times are kept when a fetch fails.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "infoserver/upstream/camera_pictures.h"
#include "infoserver/upstream/picture_answer.h"
#include "infoserver/upstream/upstream_source.h"
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

class CameraSource final : public UpstreamSource {
public:
    // The list is at `stationList`, the picture times at `stationList` + "/data".
    CameraSource(QUrl stationList, QUrl pictures, QNetworkAccessManager& network,
                 QNetworkAccessManager& pictureNetwork, UpstreamShared& shared);

    void refresh();
    // Sets the cameras to those with current pictures now; logs what that leaves out when it
    // changed.
    void updateCurrent();
    // The cameras as the feed shows them, as of the last updateCurrent().
    [[nodiscard]] const Json& cameras() const { return mCameras; }
    // Answers with the preset's picture, or UnknownPreset for an id that is not in the cameras.
    void picture(const QString& presetId, PictureReply reply);
    void setPictureLimits(const UpstreamLimits& limits) { mPictures.setLimits(limits); }

private:
    void apply(const UpstreamAnswer& list, const UpstreamAnswer& pictureTimes);

    QUrl mStationList;
    Json mList = Json::array();
    QHash<QString, QDateTime> mPictureTimes;
    Json mCameras = Json::array();
    QStringList mLastLeftOut;
    QSet<QString> mPresetIds;
    CameraPictures mPictures;
};

}  // namespace infoserver::upstream
