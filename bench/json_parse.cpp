// Parsing of feed answers holding one object of many members, as a hostile server could send:
// the parse that the poller and the place search use (parseFeedAnswer) on 40,000 and 100,000
// members, and nlohmann's plain ordered_json beside it for the comparison.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/data/feed_answer.h"
#include "bench/bench_support.h"
#include "utils/src/json/json_text.h"

namespace {

std::string wideObject(int members) {
    std::string text = R"({"stations": {}, "cameras": [], "junk": {)";
    for (int i = 0; i < members; ++i)
        text += (i ? ", \"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
    return text + "}}";
}

}  // namespace

int main() try {
    constexpr int kRuns = 5;
    std::string json = "{";
    for (int members : {40000, 100000}) {
        const std::string text = wideObject(members);
        const double ours = bench::medianMs(kRuns, [&] {
            const Json parsed = parseFeedAnswer(text);
            (void)parsed;
        });
        // The plain ordered map scans linearly: one run is enough to see it.
        const double plain = bench::medianMs(1, [&] {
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
} catch (const std::exception& error) {
    std::fprintf(stderr, "json_parse: %s\n", error.what());
    return 1;
}
