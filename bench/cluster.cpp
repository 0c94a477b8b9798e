// cluster: how long clustering a marker list takes, and a frame of the clustered station layer.
//
// For each point set of bench/data (fin1300, fin10000, fin100000: [lat, lon] arrays), the
// clusters of levels 1 to 20 are built from the positions (projection included, as the peers'
// timings include theirs): median of 7 runs after 5 warm-up runs, and the clusters plus lone
// markers at each level. Then one frame of 1,300 weather-station markers (the application's own
// faces and badges) over tiles in the memory cache at 1920 x 1080, at zoom 6 and zoom 12, and the
// frames of flights to a cluster tapped at zoom 6 (every frame of the flight and the one where it
// lands): median and 95th percentile. The last line is JSON. Usage: cluster [data folder]

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <exception>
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
using bench::percentile;

constexpr int kFlights = 8;

struct FrameTimes {
    double medianMs = 0;
    double p95Ms = 0;
};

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
        if (const std::optional<QPointF> w = mapview::latLngToWorld(p))
            world.push_back({w->x(), w->y()});
    }
    return mapview::ClusterIndex(std::move(world));
}

// Opaque, in the format the tile loader keeps an opaque tile in.
QImage tileImage(mapview::TileId id) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id.x * 37 + id.y * 91) % 360, 60, 235));
    return image;
}

Json stationDocument(const std::vector<mapview::LatLng>& points) {
    Json document = Json::object();
    for (std::size_t i = 0; i < points.size(); ++i) {
        document["Station " + std::to_string(i)] = {
            {"location", {points[i].longitude, points[i].latitude}},
            {"Air temperature", {{"value", -3.5}, {"units", "degC"}}}};
    }
    return document;
}

// The map view with the station layer over it; no network, tiles come from the memory cache.
struct Scene {
    Scene(const std::vector<mapview::LatLng>& points, mapview::Camera camera)
        : view(nullptr, {{}, {}, camera}) {
        view.resize(size);
        view.controller().setViewportSize(size);
        addTiles();
        const Json document = stationDocument(points);
        // The layer's trace lines go nowhere.
        const int console = bench::tracesToFile("/dev/null");
        layer.setMarkers(IlmatieteenlaitosData(document).get_marker_layer(&view));
        bench::tracesToConsole(console);
        view.setLayers({&layer});
    }

    // The tiles of the view's level and the ones around it, as if loaded before.
    void addTiles() {
        const mapview::MapViewport viewport = view.controller().viewport();
        const int tileZoom = mapview::tileZoomForZoom(viewport.camera().zoom);
        for (const auto& tile : mapview::tileCover(viewport, tileZoom, 1)) {
            if (!view.tileLayer().memoryCache().contains(tile.wrapped()))
                view.tileLayer().memoryCache().insert(tile.wrapped(), tileImage(tile.wrapped()));
        }
    }

    double paintMs() {
        const auto begin = Clock::now();
        QPainter painter(&frame);
        view.paintMap(painter);
        painter.end();
        return msSince(begin);
    }

    const QSize size{1920, 1080};
    mapview::MapView view;
    mapview::ClusterLayer layer;
    QImage frame{size, QImage::Format_ARGB32_Premultiplied};
};

FrameTimes frameTimes(const std::vector<mapview::LatLng>& points, mapview::Camera camera) {
    Scene scene(points, camera);
    std::vector<double> samples;
    for (int i = 0; i < kFrames + 5; ++i) {
        const double ms = scene.paintMs();
        if (i >= 5)
            samples.push_back(ms);
    }
    if (qEnvironmentVariableIsSet("CLUSTER_BENCH_SAVE"))
        scene.frame.save(qEnvironmentVariable("CLUSTER_BENCH_SAVE") +
                         QString("-z%1.png").arg(camera.zoom));
    const FrameTimes times{median(samples), percentile(samples, 0.95)};
    std::printf("frame at zoom %.0f: %zu items drawn, median %.3f ms, 95th percentile %.3f ms\n",
                camera.zoom, scene.layer.placed(scene.view.controller().viewport()).size(),
                times.medianMs, times.p95Ms);
    return times;
}

// Flights from `start` to the cluster of most markers on screen, as a tap on its badge starts
// them, frame by frame as the animation moves the camera. The first flight only puts the
// tiles along the way into memory.
FrameTimes flightFrameTimes(const std::vector<mapview::LatLng>& points, mapview::Camera start) {
    Scene scene(points, start);
    std::vector<double> samples;
    for (int flight = 0; flight <= kFlights; ++flight) {
        scene.view.controller().setCamera(start);
        scene.paintMs();
        // Until the layer's own animations at this level are over.
        while (scene.layer.isAnimating())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        scene.paintMs();
        const mapview::MapViewport viewport = scene.view.controller().viewport();
        const auto& placed = scene.layer.placed(viewport);
        const auto biggest =
            std::max_element(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
                return (a.kind == mapview::ClusterLayer::Placed::Kind::Badge ? a.count : 0) <
                       (b.kind == mapview::ClusterLayer::Placed::Kind::Badge ? b.count : 0);
            });
        if (biggest == placed.end() || !scene.layer.tap(biggest->screen, viewport) ||
            !scene.view.controller().isAnimating())
            throw std::runtime_error("no flight to a cluster");
        bool landed = false;
        while (!landed) {
            const mapview::Camera before = scene.view.controller().camera();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            landed = !scene.view.controller().isAnimating();
            if (scene.view.controller().camera() == before && !landed)
                continue;
            if (flight == 0) {
                scene.addTiles();
                continue;
            }
            samples.push_back(scene.paintMs());
        }
    }
    if (qEnvironmentVariableIsSet("CLUSTER_BENCH_SAVE"))
        scene.frame.save(qEnvironmentVariable("CLUSTER_BENCH_SAVE") + "-flight.png");
    const FrameTimes times{median(samples), percentile(samples, 0.95)};
    std::printf(
        "flight to a cluster from zoom %.0f: %zu frames of %d flights, median %.3f ms, "
        "95th percentile %.3f ms\n",
        start.zoom, samples.size(), kFlights, times.medianMs, times.p95Ms);
    return times;
}

}  // namespace

int main(int argc, char** argv) try {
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

    const FrameTimes zoom6 = frameTimes(fin1300, {{64.5, 26.0}, 6, 0});
    const FrameTimes zoom12 = frameTimes(fin1300, {{60.45, 22.6}, 12, 0});
    const FrameTimes flight = flightFrameTimes(fin1300, {{64.5, 26.0}, 6, 0});
    const auto ms = [](double value) { return std::round(value * 1000) / 1000; };
    result["frame_1300_markers_1920x1080"] = {
        {"median_ms_zoom6", ms(zoom6.medianMs)},   {"p95_ms_zoom6", ms(zoom6.p95Ms)},
        {"median_ms_zoom12", ms(zoom12.medianMs)}, {"p95_ms_zoom12", ms(zoom12.p95Ms)},
        {"median_ms_flight", ms(flight.medianMs)}, {"p95_ms_flight", ms(flight.p95Ms)}};
    std::printf("%s\n", result.dump().c_str());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "cluster: %s\n", error.what());
    return 1;
}
