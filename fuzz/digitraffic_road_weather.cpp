// Digitraffic's road weather answers (the station list and the latest sensor values, JSON) as
// the information server's live feed converts them into stations and the feed's document.
// Input: the station list, a NUL byte, then the sensor values.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/newest_reading.h"
#include "infoserver/digitraffic_weather.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view stationList = input.substr(0, split);
    const std::string_view sensorData = input.substr(std::min(split + 1, input.size()));
    const RoadWeatherConversion conversion = roadStationsFromDigitraffic(
        QByteArrayView(stationList.data(), static_cast<qsizetype>(stationList.size())),
        QByteArrayView(sensorData.data(), static_cast<qsizetype>(sensorData.size())));
    (void)stationDocumentAt(conversion.stations, newestReadingTime(conversion.stations))
        .stations.dump();
    return 0;
}
