// The information server's feed answer as the poller takes it: the body decoded by the charset
// of its Content-Type, parsed and checked as the envelope, then applied to a map screen (station
// set, camera set, the pair) and the screen built with both marker layers.
// Input: the Content-Type value, a line end, then the body.

#include <QCoreApplication>
#include <cstdint>
#include <exception>

#include "app/data/feed_answer.h"
#include "app/ui/main.h"
#include "fuzz/fuzz_support.h"
#include "net/text_decoding.h"

namespace {

IlmatieteenlaitosKartta* screen = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietFuzzing();
    startQtApplication();
    // One screen for the run, as in the program: each answer replaces what the last one set.
    screen = new IlmatieteenlaitosKartta(Json::object());  // kept for the whole run
    screen->resize(800, 600);
    screen->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [contentType, body] = splitFirstLine(data, size);
    const net::DecodedText text = net::decodeBody(body, contentType);
    if (!text.ok)
        return 0;
    try {
        screen->updateRawMap(parseFeedAnswer(text.text));
    } catch (const std::exception&) {
        return 0;  // an "Error: " line in the program
    }
    QCoreApplication::processEvents();  // the build that makes the marker layers
    return 0;
}
