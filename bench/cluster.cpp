// cluster: how long clustering a marker list takes, and a frame of the clustered station layer.
//
// For each point set of bench/data (fin1300, fin10000, fin100000: [lat, lon] arrays), the
// clusters of levels 1 to 20 are built from the positions (projection included, as the peers'
// timings include theirs): median of 7 runs after 5 warm-up runs, and the clusters plus lone
// markers at each level. Then one frame of 1,300 weather-station markers (the application's own
// faces and badges) over tiles in the memory cache at 1920 x 1080, at zoom 6 and zoom 12.
// The last line is JSON. Usage: cluster [data folder]

#include <unistd.h>

#include <fcntl.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/ui/marker_layers.h"
#include "bench/bench_support.h"
#include "mapview/cluster_index.h"
#include "mapview/cluster_layer.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/tile_cover.h"

namespace {

constexpr int kWarmUpRuns = 5;
constexpr int kTimedRuns = 7;
constexpr int kFrames = 100;
const char* const kSets[] = {"fin1300", "fin10000", "fin100000"};

using bench::Clock;
using bench::median;
using bench::msSince;

std::vector<mapview::LatLng> loadSet(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<mapview::LatLng> points;
    for (const auto& p : nlohmann::json::parse(file))
        points.push_back({p[0].get<double>(), p[1].get<double>()});
    return points;
}

mapview::ClusterIndex cluster(const std::vector<mapview::LatLng>& points) {
    std::vector<mapview::WorldPoint> world;
    world.reserve(points.size());
    for (const auto& p : points) {
        const QPointF w = *mapview::latLngToWorld(p);
        world.push_back({w.x(), w.y()});
    }
    return mapview::ClusterIndex(std::move(world));
}

QImage tileImage(mapview::TileId id) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((id.x * 37 + id.y * 91) % 360, 60, 235));
    return image;
}

// Runs `work` with the trace log (standard output) going nowhere.
template <class Work>
auto withoutTraces(Work&& work) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    close(devNull);
    auto result = work();
    dup2(saved, 1);
    close(saved);
    return result;
}

double frameMedianMs(const std::vector<mapview::LatLng>& points, mapview::Camera camera) {
    Json document = Json::object();
    for (std::size_t i = 0; i < points.size(); ++i) {
        document["Station " + std::to_string(i)] = {
            {"location", {points[i].longitude, points[i].latitude}},
            {"Air temperature", {{"value", -3.5}, {"units", "degC"}}}};
    }
    const QSize size(1920, 1080);
    mapview::MapView view(nullptr, {{}, {}, camera});
    view.resize(size);
    view.controller().setViewportSize(size);
    const int tileZoom = static_cast<int>(std::round(camera.zoom));
    for (const auto& tile : mapview::tileCover(view.controller().viewport(), tileZoom, 1))
        view.tileLayer().memoryCache().insert(tile.wrapped(), tileImage(tile.wrapped()));

    mapview::ClusterLayer layer;
    layer.setMarkers(withoutTraces([&] {
        const IlmatieteenlaitosData stations(document);
        return stations.get_marker_layer(&view);
    }));
    view.setLayers({&layer});

    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    for (int i = 0; i < kFrames + 5; ++i) {
        const auto begin = Clock::now();
        QPainter painter(&frame);
        view.paintMap(painter);
        painter.end();
        if (i >= 5)
            samples.push_back(msSince(begin));
    }
    if (qEnvironmentVariableIsSet("CLUSTER_BENCH_SAVE"))
        frame.save(qEnvironmentVariable("CLUSTER_BENCH_SAVE") +
                   QString("-z%1.png").arg(camera.zoom));
    std::printf("frame at zoom %.0f: %zu items drawn, median %.3f ms\n", camera.zoom,
                layer.placed(view.controller().viewport()).size(), median(samples));
    return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : KELIVISIO_BENCH_DATA;

    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    std::vector<mapview::LatLng> fin1300;
    for (const char* name : kSets) {
        const auto points = loadSet(folder + "/" + name + ".json");
        if (std::string(name) == "fin1300")
            fin1300 = points;
        std::vector<double> times;
        std::vector<int> perZoom;
        for (int run = 0; run < kWarmUpRuns + kTimedRuns; ++run) {
            const auto begin = Clock::now();
            const mapview::ClusterIndex index = cluster(points);
            const double ms = msSince(begin);
            if (run >= kWarmUpRuns)
                times.push_back(ms);
            if (run == 0) {
                for (int level = 1; level <= 20; ++level)
                    perZoom.push_back(static_cast<int>(index.itemsAt(level).size()));
            }
        }
        const double medianMs = median(times);
        std::printf("%s: %zu points, median %.3f ms over %d runs; per level 1-20:", name,
                    points.size(), medianMs, kTimedRuns);
        for (int count : perZoom)
            std::printf(" %d", count);
        std::printf("\n");
        result[name] = {{"median_ms", std::round(medianMs * 1000) / 1000}, {"per_zoom", perZoom}};
    }

    const double zoom6 = frameMedianMs(fin1300, {{64.5, 26.0}, 6, 0});
    const double zoom12 = frameMedianMs(fin1300, {{60.45, 22.6}, 12, 0});
    result["frame_1300_markers_1920x1080"] = {
        {"median_ms_zoom6", std::round(zoom6 * 1000) / 1000},
        {"median_ms_zoom12", std::round(zoom12 * 1000) / 1000}};
    std::printf("%s\n", result.dump().c_str());
    return 0;
}
