#pragma once

// The demo data: weather stations and camera stations from the data folder, with readings made
// up for each 10-minute step of the clock and pictures drawn for that step.

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "infoserver/feed/demo_weather.h"
#include "infoserver/feed/feed_source.h"
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

class DemoFeed final : public FeedSource {
public:
    // Reads demo-weather-stations.json and demo-camera-stations.json from `dataFolder`.
    // Throws std::runtime_error when a file is missing or malformed.
    explicit DemoFeed(const QString& dataFolder);

    [[nodiscard]] Json feed() override;
    void picture(const QString& presetId, upstream::PictureReply reply) override;
    // The 10-minute step of the made-up weather that the clock is in.
    [[nodiscard]] DataPeriod period() const override;
    [[nodiscard]] QDateTime nowUtc() const override { return mNowUtc(); }

    // The system clock unless set.
    void setClock(std::function<QDateTime()> nowUtc) { mNowUtc = std::move(nowUtc); }

    [[nodiscard]] std::size_t weatherStationCount() const { return mWeatherStations.size(); }
    [[nodiscard]] std::size_t cameraStationCount() const { return mCameras.size(); }

private:
    std::vector<DemoWeatherStation> mWeatherStations;
    Json mCameras;
    QHash<QString, QString> mStationOfPreset;  // preset id -> camera station name
    std::function<QDateTime()> mNowUtc = [] { return QDateTime::currentDateTimeUtc(); };
};

}  // namespace infoserver::feed
