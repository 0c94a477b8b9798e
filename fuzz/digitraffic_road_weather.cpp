// Digitraffic's road weather answers (the station list, the latest sensor values and the sensor
// list, JSON) as the information server's live feed converts them into stations and the feed's
// document. Input: the station list, a NUL byte, the sensor values, a NUL byte, the sensor list
// (each part may be missing).

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/newest_reading.h"
#include "infoserver/upstream/digitraffic_weather.h"

using namespace infoserver::upstream;

namespace {

// The next NUL-separated part of `input`, taken off its front.
QByteArrayView nextPart(std::string_view& input) {
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view part = input.substr(0, split);
    input.remove_prefix(std::min(split + 1, input.size()));
    return QByteArrayView(part.data(), static_cast<qsizetype>(part.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const QByteArrayView stationList = nextPart(input);
    const QByteArrayView sensorData = nextPart(input);
    const QByteArrayView sensorList = nextPart(input);
    const RoadSensorListConversion sensors = roadSensorsFromDigitraffic(sensorList);
    (void)roadSensorsMissingFrom(sensors.sensors);
    const RoadWeatherConversion conversion =
        roadStationsFromDigitraffic(stationList, sensorData, sensors.sensors);
    (void)stationDocumentAt(conversion.stations, newestReadingTime(conversion.stations))
        .stations.dump();
    return 0;
}
