#pragma once

// What the feed benchmarks share: the map screen set up without servers, the
// trace log in a file, and the feed they apply, made up the same way whatever
// its size and places.

#include <QtGlobal>
#include <array>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "utils/src/json/json_text.h"

namespace bench {

// Before the QApplication: offscreen unless a platform is set, and no server
// asked: the screen's poller and the tiles go to a closed local port.
inline void screenWithoutServers() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELIVISIO_INFO_API_URL", "https://127.0.0.1:9");
    qputenv("KELIVISIO_TILE_URL", "https://127.0.0.1:9");
}

struct FeedSize {
    int stations = 0;
    int measurements = 0;  // of each station
    int cameras = 0;
    int presets = 0;  // of each camera
};

using LonLat = std::array<double, 2>;

// A feed as the information server sends it: weather stations "Station <n>"
// with measurements "Measurement <m>" in eight units, and camera stations
// "Camera <n>" with presets. `stationPlace(n)`, `value(n, m)` and
// `cameraPlace(n)` are asked in the feed's order, so that a random source gives
// the same feed for the same seed.
template <class StationPlace, class Value, class CameraPlace>
std::string feedBody(const FeedSize& size, StationPlace&& stationPlace, Value&& value,
                     CameraPlace&& cameraPlace) {
    const char* const units[] = {"degC", "%", "deg", "m/s", "hPa", "mm", "cm", "W/m2"};
    Json stations = Json::object();
    for (int s = 0; s < size.stations; ++s) {
        const LonLat place = stationPlace(s);
        Json station = {{"location", {place[0], place[1]}}};
        for (int m = 0; m < size.measurements; ++m) {
            station["Measurement " + std::to_string(m)] = {{"value", value(s, m)},
                                                           {"units", units[m % 8]}};
        }
        stations["Station " + std::to_string(s)] = std::move(station);
    }
    Json cameras = Json::array();
    for (int c = 0; c < size.cameras; ++c) {
        const std::string id = "C" + std::to_string(10000 + c);
        Json presets = Json::array();
        for (int p = 1; p <= size.presets; ++p)
            presets.push_back({{"id", id + "0" + std::to_string(p)}});
        const LonLat place = cameraPlace(c);
        cameras.push_back(
            {{"type", "Feature"},
             {"id", id},
             {"geometry", {{"type", "Point"}, {"coordinates", {place[0], place[1], 0.0}}}},
             {"properties",
              {{"id", id}, {"name", "Camera " + std::to_string(c)}, {"presets", presets}}}});
    }
    return Json{{"stations", stations}, {"cameras", cameras}}.dump();
}

}  // namespace bench
