// feed_apply: how long an information-server answer takes from its body in memory to the end of
// the rebuild that follows: parsed, applied to the map screen (both station sets made), both
// marker layers made and clustered, and one frame of the map drawn. The feed holds 500 weather
// stations with 12 measurements each and 800 camera stations with 3 presets each. The trace log
// goes to a file. Median of 9 runs after 2 warm-up runs (wall clock, and the processor time of
// the process), the medians of its steps (parse, apply, build, draw), and the process's peak
// resident memory. Given an answer file, every run applies that answer instead, so that the
// traces of a real answer can be compared between builds.
// The last line is JSON. Usage: feed_apply [trace file [answer file]]

#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/feed_answer.h"
#include "app/data/traficom.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "bench/bench_support.h"
#include "bench/feed_bench_support.h"
#include "mapview/map_view.h"

namespace {

constexpr int kStations = 500;
constexpr int kMeasurements = 12;
constexpr int kCameras = 800;
constexpr int kPresets = 3;
constexpr int kWarmUpRuns = 2;
constexpr int kTimedRuns = 9;

using bench::Clock;
using bench::median;
using bench::msSince;

// A feed as the information server sends it, with places spread over Finland.
std::string answerBody(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> lat(59.8, 69.5), lon(20.6, 31.4), value(-30, 30);
    const auto place = [&](int) { return bench::LonLat{lon(random), lat(random)}; };
    return bench::feedBody(
        {kStations, kMeasurements, kCameras, kPresets}, place,
        [&](int, int) { return value(random); }, place);
}

// User and system time of the whole process: on a busy machine it moves less than the clock.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    bench::screenWithoutServers();
    QApplication application(argc, argv);
    const std::string tracePath = argc > 1 ? argv[1] : "/tmp/feed_apply-trace.log";
    // A feed with new places for every run, so that both layers cluster anew each time.
    std::vector<std::string> bodies;
    if (argc > 2) {
        std::ifstream file(argv[2], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        bodies.assign(kWarmUpRuns + kTimedRuns, std::string(std::istreambuf_iterator<char>(file),
                                                            std::istreambuf_iterator<char>()));
    } else {
        for (int run = 0; run < kWarmUpRuns + kTimedRuns; ++run)
            bodies.push_back(answerBody(2024 + static_cast<unsigned>(run)));
    }
    const std::string& body = bodies.front();

    const int console = bench::tracesToFile(tracePath);

    MyApp app;
    app.window()->resize(1280, 800);
    app.window()->show();
    QApplication::processEvents();
    auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
    mapview::MapView* map = screen->mapView();

    QImage frame(map->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    std::vector<double> cpuTimes;
    // Wall clock of each step: parse, apply (the answer parsed and freed), build, draw.
    std::vector<double> stepTimes[4];
    for (int run = 0; run < kWarmUpRuns + kTimedRuns; ++run) {
        const double cpuBegin = processCpuMs();
        const auto begin = Clock::now();
        double steps[4];
        {
            Json answer = parseFeedAnswer(bodies[static_cast<std::size_t>(run)]);
            steps[0] = msSince(begin);
            const auto applying = Clock::now();
            screen->updateRawMap(std::move(answer));
            answer = Json();
            steps[1] = msSince(applying);
        }
        const auto building = Clock::now();
        QApplication::processEvents();  // the build that the update asked for: both layers
        steps[2] = msSince(building);
        const auto drawing = Clock::now();
        QPainter painter(&frame);
        map->paintMap(painter);
        painter.end();
        steps[3] = msSince(drawing);
        const double ms = msSince(begin);
        if (run >= kWarmUpRuns) {
            times.push_back(ms);
            cpuTimes.push_back(processCpuMs() - cpuBegin);
            for (int step = 0; step < 4; ++step)
                stepTimes[step].push_back(steps[step]);
        }
    }
    bench::tracesToConsole(console);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;
    const auto stations = screen->weatherStations()->entries().size();
    const auto cameras = screen->cameraStations()->entries().size();
    std::printf("answer of %zu bytes: %zu weather stations, %zu camera stations; traces in %s\n",
                body.size(), stations, cameras, tracePath.c_str());
    std::printf(
        "answer to drawn frame: median %.3f ms (processor %.3f ms) over %d runs; peak resident "
        "%.1f MB\n",
        median(times), median(cpuTimes), kTimedRuns, peakMb);
    std::printf("steps (medians): parse %.3f ms, apply %.3f ms, build %.3f ms, draw %.3f ms\n",
                median(stepTimes[0]), median(stepTimes[1]), median(stepTimes[2]),
                median(stepTimes[3]));
    std::printf(
        "{\"stations\": %zu, \"cameras\": %zu, \"runs\": %d, \"median_ms\": %.3f, "
        "\"median_cpu_ms\": %.3f, \"parse_median_ms\": %.3f, \"apply_median_ms\": %.3f, "
        "\"build_median_ms\": %.3f, \"draw_median_ms\": %.3f, \"peak_rss_mb\": %.1f}\n",
        stations, cameras, kTimedRuns, median(times), median(cpuTimes), median(stepTimes[0]),
        median(stepTimes[1]), median(stepTimes[2]), median(stepTimes[3]), peakMb);
    return 0;
}
