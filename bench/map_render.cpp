// map_render: how long one frame of the map takes to paint. 1920 x 1080, zoom 13.4, turned 30
// degrees, every tile already decoded in the memory cache, painted into a QImage. Median and 95th
// percentile over 200 frames standing still, 200 frames panning 7 pixels a frame, 200 frames each
// at a new zoom (the last tile picture scaled, as while pinching), 50 frames with the tiles
// drawn afresh at a new zoom (once the zoom settles), and 50 frames after a tile came, each
// followed by 4 while it fades in. The last line is JSON.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "mapview/map_view.h"
#include "mapview/tile_cover.h"

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::percentile;

constexpr int kFrames = 200;
constexpr int kSettledFrames = 50;
constexpr double kPanPxPerFrame = 7;

// Opaque, in the format the tile loader keeps an opaque tile in.
QImage tileImage(mapview::TileId id) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id.x * 37 + id.y * 91) % 360, 120, 230));
    // Some detail, so the painter does not get a trivially uniform image.
    QPainter painter(&image);
    painter.setPen(Qt::darkGray);
    for (int i = 0; i < 256; i += 32) {
        painter.drawLine(i, 0, 255 - i, 255);
        painter.drawLine(0, i, 255, 255 - i);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QSize size(1920, 1080);
    // No network: every tile comes from the memory cache filled below.
    mapview::MapView view(nullptr, {{}, {}, {{60.1695, 24.9354}, 13.4, 30}});
    view.resize(size);
    view.controller().setViewportSize(size);

    // Tiles along the whole pan (7 px x 200 frames), within the memory cache's bound.
    const mapview::MapViewport start = view.controller().viewport();
    int tiles = 0;
    for (int px = 0; px <= kPanPxPerFrame * kFrames + 100; px += 100) {
        const mapview::MapViewport along(start.pannedByScreen({-double(px), 0}), size);
        for (const auto& tile : mapview::tileCover(along, 13, 0)) {
            if (!view.tileLayer().memoryCache().contains(tile.wrapped())) {
                view.tileLayer().memoryCache().insert(tile.wrapped(), tileImage(tile.wrapped()));
                ++tiles;
            }
        }
    }

    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    auto paintFrame = [&] {
        const auto begin = Clock::now();
        QPainter painter(&frame);
        view.paintMap(painter);
        painter.end();
        return msSince(begin);
    };
    // Warm up, until the tiles have faded in: a still frame shows the map at rest.
    paintFrame();
    while (view.tileLayer().isFading()) {
        QThread::msleep(5);
        paintFrame();
    }

    std::vector<double> still;
    still.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i)
        still.push_back(paintFrame());
    if (qEnvironmentVariableIsSet("MAP_RENDER_SAVE"))
        frame.save(qEnvironmentVariable("MAP_RENDER_SAVE") + "-still.png");

    std::vector<double> panning;
    for (int i = 0; i < kFrames; ++i) {
        const auto begin = Clock::now();
        view.controller().setCamera(
            view.controller().viewport().pannedByScreen({-kPanPxPerFrame, 0}));
        const double moveMs = msSince(begin);
        panning.push_back(moveMs + paintFrame());
    }

    if (qEnvironmentVariableIsSet("MAP_RENDER_SAVE"))
        frame.save(qEnvironmentVariable("MAP_RENDER_SAVE"));
    // Every frame a new zoom: the last picture of the tiles stands in, as while pinching.
    std::vector<double> zooming;
    const mapview::Camera panned = view.controller().camera();
    for (int i = 0; i < kFrames; ++i) {
        view.controller().setCamera({panned.centre, 13.4 + (i % 2 ? 1e-4 : 2e-4), 30});
        zooming.push_back(paintFrame());
    }
    // The zoom comes to rest at a new value each time, as at the end of a wheel turn or a pinch:
    // one frame at the new zoom (the picture scaled), the event loop left to itself until the
    // zoom settles, and then the frame that shows the tiles drawn afresh. The tile layer uses the
    // idle time to draw ahead; each pass of the event loop that did work counts as a slice.
    std::vector<double> settled;
    std::vector<double> slices;
    for (int i = 0; i < kSettledFrames; ++i) {
        view.controller().setCamera({panned.centre, 13.4 + (i % 2 ? 1e-4 : 2e-4), 30});
        paintFrame();
        while (view.tileLayer().isZoomChanging()) {
            const auto begin = Clock::now();
            QCoreApplication::processEvents();
            const double ms = msSince(begin);
            if (ms > 0.05)
                slices.push_back(ms);
            QThread::usleep(200);
        }
        settled.push_back(paintFrame());
    }
    if (slices.empty())
        slices.push_back(0);

    // Tiles come one after another while the map stands still, as from the network: the frame
    // after each (the tile's coming included), and frames while it fades in.
    std::vector<double> arrived;
    std::vector<double> fading;
    const auto visible = mapview::tileCover(view.controller().viewport(), 13, 0);
    for (int i = 0; i < kSettledFrames; ++i) {
        const mapview::TileId id = visible[size_t(i * 7) % visible.size()].wrapped();
        const auto begin = Clock::now();
        view.tileLayer().addTile(id, tileImage(id));
        const double addMs = msSince(begin);
        arrived.push_back(addMs + paintFrame());
        for (int f = 0; f < 4; ++f)
            fading.push_back(paintFrame());
    }

    std::printf("frames: %d, tiles in memory: %d\n", kFrames, tiles);
    const std::pair<const char*, const std::vector<double>*> kinds[] = {
        {"still", &still},          {"panning", &panning},      {"zooming", &zooming},
        {"zoom_settled", &settled}, {"tile_arrived", &arrived}, {"tile_fading", &fading}};
    QString json = QStringLiteral(
                       "{\"width\": 1920, \"height\": 1080, \"zoom\": 13.4, "
                       "\"bearing_degrees\": 30, \"frames\": %1")
                       .arg(kFrames);
    for (const auto& [name, samples] : kinds) {
        std::printf("%s: median %.3f ms, 95th percentile %.3f ms per frame\n", name,
                    median(*samples), percentile(*samples, 0.95));
        json += QStringLiteral(", \"median_ms_%1\": %2, \"p95_ms_%1\": %3")
                    .arg(QString::fromLatin1(name))
                    .arg(median(*samples), 0, 'f', 3)
                    .arg(percentile(*samples, 0.95), 0, 'f', 3);
    }
    std::printf("settled / still (medians): %.2f\n", median(settled) / median(still));
    std::printf(
        "work between frames before the zoom settles: %zu slices, median %.3f ms, 95th "
        "percentile %.3f ms\n",
        slices.size(), median(slices), percentile(slices, 0.95));
    json += QStringLiteral(", \"median_ms_settle_slice\": %1, \"p95_ms_settle_slice\": %2")
                .arg(median(slices), 0, 'f', 3)
                .arg(percentile(slices, 0.95), 0, 'f', 3);
    std::printf("%s}\n", qPrintable(json));
    return 0;
}
