#pragma once

// The demo data: weather stations and camera stations from the data folder, readings made up
// at every request, pictures drawn at every request.

#include <QHash>
#include <QString>
#include <vector>

#include "infoserver/demo_weather.h"
#include "infoserver/feed_source.h"

class DemoFeed final : public FeedSource {
public:
    // Reads demo-weather-stations.json and demo-camera-stations.json from `dataFolder`.
    // Throws std::runtime_error when a file is missing or malformed.
    explicit DemoFeed(const QString& dataFolder);

    [[nodiscard]] nlohmann::ordered_json feed() override;
    void picture(const QString& presetId, HttpsEndpoint::Reply reply) override;

    [[nodiscard]] std::size_t weatherStationCount() const { return mWeatherStations.size(); }
    [[nodiscard]] std::size_t cameraStationCount() const { return mCameras.size(); }

private:
    std::vector<DemoWeatherStation> mWeatherStations;
    nlohmann::ordered_json mCameras;
    QHash<QString, QString> mStationOfPreset;  // preset id -> camera station name
};
