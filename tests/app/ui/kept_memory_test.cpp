// What the program keeps from one answer to the next. Trace lines, texts and each screen's pretty
// text are written into buffers kept for reuse; once a large answer is done, none of them may keep
// more than about a megabyte of it.

#include <gtest/gtest.h>

#include <string>

#include "app/ui/main.h"
#include "kvorlog/src/kvorlog_base.h"
#include "tests/app/ui/screen_test_support.h"
#include "tests/support/live_heap.h"
#include "tests/support/trace_capture.h"
#include "utils/src/kept_buffer.h"
#include "utils/src/utils_base.h"

namespace {

const std::string kOrdinary = R"({
  "stations": {
    "Helsinki Kumpula": {"location": [24.96, 60.2], "Air temperature": {"value": -3.3, "units": "degC"}},
    "Tampere Härmälä": {"location": [23.75, 61.47], "Wind speed": {"value": 4.1, "units": "m/s"}}
  },
  "cameras": [
    {"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
     "properties": {"name": "vt1_Helsinki", "presets": [{"id": "C0100"}]}}
  ]
})";

// About 20 MB of pretty text, most of it in the measurements of a few stations.
Json largeAnswer() {
    Json answer = Json::parse(kOrdinary);
    for (int s = 0; s < 4; ++s) {
        Json readings = Json::array();
        for (int i = 0; i < 5000; ++i)
            readings.push_back(std::string(1000, static_cast<char>('a' + (i + s) % 26)));
        answer["stations"]["Station " + std::to_string(s)] = {
            {"location", {25.0 + s, 62.0}}, {"Readings", {{"value", readings}, {"units", "-"}}}};
    }
    return answer;
}

TEST(KeptMemory, TraceLinesAndTextsGiveBackWhatALargeTextGrew) {
    const Json ordinary = Json::parse(kOrdinary);
    const Json large = largeAnswer();
    ASSERT_GT(do_pretty_json_from_object(large).size(), 20'000'000u);
    TraceCapture capture;
    const auto traceTexts = [](const Json& value) {
        traceMe(jsonValueText(value));
        traceMe({"// ", do_pretty_json_from_object(value), " //"});
    };
    traceTexts(ordinary);
    const long long before = liveHeapBytes();
    traceTexts(large);
    traceTexts(ordinary);
    const long long after = liveHeapBytes();
    capture.finish();
    EXPECT_LT(after - before, static_cast<long long>(kKeptBufferBytes));
    EXPECT_EQ(capture.messages().size(), 6u);
}

TEST(KeptMemory, TheScreenGivesBackWhatALargeAnswerGrew) {
    MyApp app;
    IlmatieteenlaitosKartta* screen = topScreen(app);
    TraceCapture capture;
    const auto apply = [&](Json answer) {
        screen->updateRawMap(std::move(answer));
        settle();
    };
    apply(Json::parse(kOrdinary));
    apply(Json::parse(kOrdinary));
    const long long before = liveHeapBytes();
    apply(largeAnswer());
    ASSERT_EQ(screen->weatherStations()->entries().size(), 6u);
    apply(Json::parse(kOrdinary));
    const long long after = liveHeapBytes();
    capture.finish();
    EXPECT_EQ(screen->weatherStations()->entries().size(), 2u);
    EXPECT_LT(after - before, static_cast<long long>(kKeptBufferBytes));
}

}  // namespace
