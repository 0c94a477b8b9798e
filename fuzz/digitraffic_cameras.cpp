// Digitraffic's weathercam station list (JSON) as the information server's live feed converts
// it into cameras.

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "infoserver/digitraffic_cameras.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CameraConversion conversion =
        camerasFromDigitraffic(QByteArrayView(data, static_cast<qsizetype>(size)));
    (void)conversion.cameras.dump();  // the feed's text is made from it
    return 0;
}
