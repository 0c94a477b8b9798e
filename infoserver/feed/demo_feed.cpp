/*
 * Serves the demo data. The constructor loads both station lists and indexes each camera preset by
 * its station's name. feed() makes the weather for the current 10-minute step and adds the camera
 * list as loaded, and picture() draws the preset's view for that same step. Both go through
 * period(), which reads the settable clock, so a feed and the pictures asked for along with it
 * show the same step.
 */
#include "infoserver/feed/demo_feed.h"

#include <QDateTime>
#include <QFile>
#include <stdexcept>

#include "infoserver/common/file_bytes.h"
#include "infoserver/feed/demo_camera_picture.h"
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

namespace {

// The same 600-second step as the made-up readings, so the period and the values change together.
constexpr qint64 kStepSecs = 600;

}  // namespace

DemoFeed::DemoFeed(const QString& dataFolder)
    : mWeatherStations(demoWeatherStationsFromJson(
          common::requiredFileBytes(dataFolder + "/demo-weather-stations.json"))) {
    const QByteArray cameras = common::requiredFileBytes(dataFolder + "/demo-camera-stations.json");
    // Parsed without exceptions: malformed text gives a discarded value, which is not an array, so
    // the check below reports it.
    mCameras = Json::parse(cameras.begin(), cameras.end(), nullptr, false);
    if (!mCameras.is_array())
        throw std::runtime_error("the camera station list is not a JSON array");
    // The list is ours and was checked when it was made; the index only needs the presets.
    for (const Json& camera : mCameras) {
        // Cameras without an object of properties or without a string name add no presets to the
        // index.
        const Json properties = camera.value("properties", Json::object());
        if (!properties.is_object() || !properties.value("name", Json()).is_string())
            continue;
        const QString name = QString::fromStdString(properties["name"].get<std::string>());
        // A preset id seen twice keeps the last station's name, since QHash::insert replaces the
        // earlier entry.
        for (const Json& preset : properties.value("presets", Json::array())) {
            if (preset.is_object() && preset.value("id", Json()).is_string())
                mStationOfPreset.insert(QString::fromStdString(preset["id"].get<std::string>()),
                                        name);
        }
    }
}

DataPeriod DemoFeed::period() const {
    const qint64 now = mNowUtc().toSecsSinceEpoch();
    // Floors the clock to the step: 12:34:56 gives the period 12:30:00 to 12:40:00.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(now - now % kStepSecs, Qt::UTC);
    return {start, start.addSecs(kStepSecs)};
}

Json DemoFeed::feed() {
    return {{"stations", demoStationDocument(mWeatherStations, period().startUtc)},
            {"cameras", mCameras}};
}

void DemoFeed::picture(const QString& presetId, upstream::PictureReply reply) {
    const auto station = mStationOfPreset.constFind(presetId);
    // An id that is not in the index is answered at once with UnknownPreset.
    if (station == mStationOfPreset.constEnd()) {
        reply(upstream::PictureAnswer::none(upstream::PictureAnswer::Outcome::UnknownPreset));
        return;
    }
    // The reply is called before this method returns, with the picture for the start of the step.
    reply(upstream::PictureAnswer::picture(
        drawDemoCameraPicture(presetId, *station, period().startUtc)));
}

}  // namespace infoserver::feed
