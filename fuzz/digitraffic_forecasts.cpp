// Digitraffic's forecast sections and their road weather forecasts (JSON) as the information
// server's live feed reads them: the sections, the section nearest to places on and beside them,
// and the forecast rows of a station in the feed's document.
// Input: the sections, a NUL byte, then the forecasts.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/newest_reading.h"
#include "infoserver/upstream/forecast_section_index.h"
#include "infoserver/upstream/forecast_sections.h"
#include "infoserver/upstream/road_forecasts.h"

using namespace infoserver::upstream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view sectionsAnswer = input.substr(0, split);
    const std::string_view forecastsAnswer = input.substr(std::min(split + 1, input.size()));
    const ForecastSectionsConversion sections = forecastSectionsFromDigitraffic(
        QByteArrayView(sectionsAnswer.data(), static_cast<qsizetype>(sectionsAnswer.size())));
    const RoadForecastsConversion forecasts = roadForecastsFromDigitraffic(
        QByteArrayView(forecastsAnswer.data(), static_cast<qsizetype>(forecastsAnswer.size())));

    const ForecastSectionIndex index(sections.sections);
    std::vector<StationReadings> stations;
    for (const ForecastSection& section : sections.sections) {
        const GeoPosition on = section.lines.front().front();
        for (const GeoPosition& place :
             {on, GeoPosition{on.latitude + 0.03, on.longitude - 0.05}}) {
            const auto nearest = index.nearest(place);
            if (!nearest)
                continue;
            const auto forecast = forecasts.sections.constFind(nearest->id);
            if (forecast == forecasts.sections.cend())
                continue;
            stations.push_back({nearest->id + QString::number(stations.size()), place.latitude,
                                place.longitude, roadForecastReadings(*forecast)});
        }
    }
    (void)stationDocumentAt(stations, newestReadingTime(stations)).stations.dump();
    return 0;
}
