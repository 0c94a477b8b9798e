#pragma once

// Digitraffic's weathercam station list (/api/weathercam/v1/stations, a GeoJSON feature
// collection; a bare array of features is taken too) turned into the feed's camera document,
// with only the cameras and presets whose pictures are being taken: a camera that is not
// gathering and a preset out of collection are left out, and so, with the times of the
// newest pictures (/api/weathercam/v1/stations/data), is a preset whose picture is old.

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

struct CameraConversion {
    Json cameras = Json::array();
    QStringList dropped;  // stations left out, with the reason
    QString error;        // set when the answer is unusable as a whole
};

[[nodiscard]] CameraConversion camerasFromDigitraffic(QByteArrayView json);

// When each preset's newest picture was taken; an invalid time for a preset without one.
struct PictureTimes {
    QHash<QString, QDateTime> ofPreset;
    QString error;  // set when the answer is unusable as a whole
};

[[nodiscard]] PictureTimes pictureTimesFromDigitraffic(QByteArrayView json);

inline constexpr qint64 kMaxPictureAgeSecs = 2 * 3600;

struct CurrentCameras {
    Json cameras = Json::array();
    QStringList leftOut;  // presets and cameras left out, with the reason
};

// `cameras` (a converted document) less the presets whose newest picture is older than two
// hours at `nowUtc` or has no time, and less the cameras that had presets and have none left.
// Presets that `times` does not name stay.
[[nodiscard]] CurrentCameras camerasWithCurrentPictures(const Json& cameras,
                                                        const QHash<QString, QDateTime>& times,
                                                        const QDateTime& nowUtc);

}  // namespace infoserver::upstream
