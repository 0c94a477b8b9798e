#pragma once

// Digitraffic's weathercam station list (/api/weathercam/v1/stations, a GeoJSON feature
// collection; a bare array of features is taken too) turned into the feed's camera document.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

struct CameraConversion {
    nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
    QStringList dropped;  // stations left out, with the reason
    QString error;        // set when the answer is unusable as a whole
};

[[nodiscard]] CameraConversion camerasFromDigitraffic(QByteArrayView json);
