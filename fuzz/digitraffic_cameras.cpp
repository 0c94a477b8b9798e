// Digitraffic's weathercam answers (the station list and the times of the newest pictures, JSON)
// as the information server's live feed converts them into the cameras it serves. Input: the
// station list, a NUL byte, then the picture times (may be missing).

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "infoserver/upstream/digitraffic_cameras.h"

using namespace infoserver::upstream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view list = input.substr(0, split);
    const std::string_view times = input.substr(std::min(split + 1, input.size()));
    const CameraConversion conversion =
        camerasFromDigitraffic(QByteArrayView(list.data(), static_cast<qsizetype>(list.size())));
    const PictureTimes pictureTimes = pictureTimesFromDigitraffic(
        QByteArrayView(times.data(), static_cast<qsizetype>(times.size())));
    // Judged at the newest picture's time, so that some are current and some are not.
    QDateTime newest = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    for (const QDateTime& taken : pictureTimes.ofPreset)
        newest = taken.isValid() && taken > newest ? taken : newest;
    (void)camerasWithCurrentPictures(conversion.cameras, pictureTimes.ofPreset, newest)
        .cameras.dump();  // the feed's text is made from it
    return 0;
}
