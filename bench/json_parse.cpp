// Parsing of feed answers holding one object of many members, as a hostile server could send:
// the parse that the poller and the place search use (parseFeedAnswer) on 40,000 and 100,000
// members, and nlohmann's plain ordered_json beside it for the comparison.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/feed_answer.h"
#include "utils/src/json/json_text.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string wideObject(int members) {
    std::string text = R"({"stations": {}, "cameras": [], "junk": {)";
    for (int i = 0; i < members; ++i)
        text += (i ? ", \"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
    return text + "}}";
}

template <class Parse>
double medianMs(int runs, Parse parse) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto begin = Clock::now();
        parse();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    constexpr int kRuns = 5;
    std::string json = "{";
    for (int members : {40000, 100000}) {
        const std::string text = wideObject(members);
        const double ours = medianMs(kRuns, [&] {
            const Json parsed = parseFeedAnswer(text);
            (void)parsed;
        });
        // The plain ordered map scans linearly: one run is enough to see it.
        const double plain = medianMs(1, [&] {
            const auto parsed = nlohmann::ordered_json::parse(text);
            (void)parsed;
        });
        std::printf("%d members (%zu bytes): median %.1f ms; plain ordered_json %.1f ms\n", members,
                    text.size(), ours, plain);
        json += (members == 40000 ? "" : ", ") + std::string("\"members_") +
                std::to_string(members) + "_median_ms\": " + std::to_string(ours) + ", \"members_" +
                std::to_string(members) + "_ordered_json_ms\": " + std::to_string(plain);
    }
    std::printf("%s}\n", json.c_str());
    return 0;
}
