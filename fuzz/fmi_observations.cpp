// FMI's WFS answer (XML) as the information server's live feed converts it into stations and
// the feed's station document.

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/newest_reading.h"
#include "infoserver/upstream/fmi_observations.h"

using namespace infoserver::upstream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FmiConversion conversion =
        stationsFromFmiWfs(QByteArrayView(data, static_cast<qsizetype>(size)));
    (void)stationDocumentAt(conversion.stations, newestReadingTime(conversion.stations))
        .stations.dump();
    return 0;
}
