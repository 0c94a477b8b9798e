// The tile layer against a real HTTPS tile server on loopback: what it asks for, what it draws,
// the disk cache, failures, and stand-ins from other levels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/tile_cover.h"
#include "tests/mapview/image_difference.h"
#include "tests/mapview/map_window.h"
#include "tests/mapview/tile_test_support.h"

namespace mapview {
namespace {

using testing::colourOfLevel;
using testing::difference;
using testing::TileServer;
using testing::TrustingNetwork;
using testing::waitFor;

constexpr LatLng kHelsinki{60.1695, 24.9354};
const QSize kSize(400, 300);

// What the window shows of the map; a view shown nowhere is drawn into an image of its own.
QImage render(MapView& view) {
    if (view.parentWidget() != nullptr)
        return testing::shownInWindow(view);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.paintMap(painter);
    return image;
}

// Every visible tile of the level (and of the buffer around) is in memory and has faded in.
bool showsLevel(MapView& view, int zoom, int bufferTiles = 0) {
    const MapViewport viewport = view.controller().viewport();
    for (const TileId& tile : tileCover(viewport, zoom, bufferTiles)) {
        if (!view.tileLayer().memoryCache().contains(tile.wrapped()))
            return false;
    }
    render(view);
    return !view.tileLayer().isFading();
}

std::set<QString> requestedPaths(const TileServer& server) {
    std::set<QString> paths;
    for (const auto& request : server.server().requests())
        paths.insert(request.url.path());
    return paths;
}

class TileLayerTest : public ::testing::Test {
protected:
    std::unique_ptr<MapView> makeView(QNetworkAccessManager* network, Camera camera) {
        auto view = std::make_unique<MapView>(
            network, MapView::Options{server.url(), cacheDir.path(), camera});
        showInAWindow(*view);
        return view;
    }

    // Under a bar, as in the application: what the map draws is seen where it lies.
    void showInAWindow(MapView& view) {
        windows.push_back(std::make_unique<testing::MapWindow>(view, kSize));
    }

    std::vector<std::unique_ptr<testing::MapWindow>> windows;
    TileServer server;
    QTemporaryDir cacheDir;
    TrustingNetwork network;
};

TEST_F(TileLayerTest, RequestsVisibleTilesWithOurUserAgentAndDrawsThem) {
    auto view = makeView(&network, {kHelsinki, 13, 30});
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));

    std::set<QString> expected;
    for (const TileId& t : tileCover(view->controller().viewport(), 13, TileLayer::kPanBufferTiles))
        expected.insert(QStringLiteral("/13/%1/%2.png").arg(t.x).arg(t.y));
    ASSERT_TRUE(waitFor([&] { return requestedPaths(server) == expected; }));
    for (const auto& request : server.server().requests())
        EXPECT_EQ(request.header("User-Agent"), "kelivisio-mapview/1.0");

    const QImage image = render(*view);
    for (const QPoint p : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)})
        EXPECT_EQ(image.pixelColor(p).rgb(), colourOfLevel(13).rgb()) << p.x() << "," << p.y();
}

TEST_F(TileLayerTest, SecondStartTakesFreshTilesFromTheDiskCache) {
    {
        auto view = makeView(&network, {kHelsinki, 13, 0});
        // The buffer too, so that no answer is still on its way into the disk cache.
        ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13, TileLayer::kPanBufferTiles); }));
    }
    const size_t requestsOfFirstStart = server.server().requests().size();

    TrustingNetwork secondNetwork;
    auto view = makeView(&secondNetwork, {kHelsinki, 13, 0});
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));
    EXPECT_EQ(server.server().requests().size(), requestsOfFirstStart);
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), colourOfLevel(13).rgb());
}

TEST_F(TileLayerTest, FailedTileLeavesStandInOrBackground) {
    server.missing = {13};
    struct Case {
        const char* name;
        bool levelAboveLoaded;
        QColor shown;
    };
    const Case cases[] = {
        {"nothing_cached", false, QColor::fromRgba(MapView::kBackground)},
        {"level_above_cached", true, colourOfLevel(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TrustingNetwork freshNetwork;
        auto view = std::make_unique<MapView>(
            &freshNetwork,
            MapView::Options{
                server.url(), dir.path(), {kHelsinki, c.levelAboveLoaded ? 12.0 : 13.0, 0}});
        showInAWindow(*view);
        if (c.levelAboveLoaded) {
            ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 12); }));
            view->controller().moveTo(kHelsinki, 13);
        }
        const TileId centre{13, 4663, 2371};
        ASSERT_TRUE(waitFor([&] { return view->tileLayer().hasFailed(centre); }));
        const QImage image = render(*view);
        EXPECT_EQ(image.pixelColor(200, 150).rgb(), c.shown.rgb());
        EXPECT_EQ(image.pixelColor(5, 5).rgb(), c.shown.rgb());
    }
}

TEST_F(TileLayerTest, ZoomingInShowsTheParentUntilTheChildrenArrive) {
    auto view = makeView(&network, {kHelsinki, 13, 20});
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));
    server.held = {14};
    view->controller().moveTo(kHelsinki, 14.2);
    ASSERT_TRUE(waitFor([&] { return view->tileLayer().isLoading({14, 9326, 4742}); }));
    QImage image = render(*view);
    for (const QPoint p : {QPoint(1, 1), QPoint(200, 150), QPoint(398, 298)})
        EXPECT_EQ(image.pixelColor(p).rgb(), colourOfLevel(13).rgb()) << p.x() << "," << p.y();

    server.release();
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 14); }));
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), colourOfLevel(14).rgb());
}

TEST_F(TileLayerTest, AbortsRequestsForTilesNoLongerWanted) {
    server.held = {13};
    auto view = makeView(&network, {kHelsinki, 13, 0});
    const TileId helsinkiCentre{13, 4663, 2371};
    ASSERT_TRUE(waitFor([&] { return view->tileLayer().isLoading(helsinkiCentre); }));
    // Far enough that no Helsinki tile is in the keep buffer.
    view->controller().moveTo({61.4978, 23.7610}, 13);
    EXPECT_FALSE(view->tileLayer().isLoading(helsinkiCentre));
    for (const TileId& t : tileCover(view->controller().viewport(), 13, 0))
        EXPECT_TRUE(view->tileLayer().isLoading(t.wrapped()));
}

TEST_F(TileLayerTest, TileArrivingWhileTheZoomChangesAppears) {
    server.held = {13};
    auto view = makeView(&network, {kHelsinki, 12.8, 0});
    // The zoom goes on changing for as long as the test needs.
    view->tileLayer().setZoomSettleMs(std::numeric_limits<int>::max());
    ASSERT_TRUE(waitFor([&] { return view->tileLayer().isLoading({13, 4663, 2371}); }));
    const QColor background = QColor::fromRgba(MapView::kBackground);
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), background.rgb());

    view->controller().setCamera({kHelsinki, 12.9, 0});
    const quint64 draws = view->tileLayer().pictureDraws();
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), background.rgb());
    EXPECT_EQ(view->tileLayer().pictureDraws(), draws);

    server.release();
    // Nothing on its way any more, the buffer neither: a tile arriving later would rightly be
    // drawn into the picture.
    ASSERT_TRUE(waitFor([&] {
        const auto around =
            tileCover(view->controller().viewport(), 13, TileLayer::kKeepBufferTiles);
        return std::none_of(around.begin(), around.end(),
                            [&](TileId t) { return view->tileLayer().isLoading(t.wrapped()); }) &&
               showsLevel(*view, 13);
    }));
    EXPECT_TRUE(view->tileLayer().isZoomChanging());
    // The picture with the tiles in it (drawn in where they show, or anew when many came
    // between two frames) stands in from now on.
    render(*view);
    const quint64 drawsWithTile = view->tileLayer().pictureDraws();
    view->controller().setCamera({kHelsinki, 12.95, 0});
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), colourOfLevel(13).rgb());
    EXPECT_EQ(view->tileLayer().pictureDraws(), drawsWithTile);
}

// A tile shown again from memory after it left the view fades in from fully transparent, as it
// did when it came from the network; one that stayed within the keep buffer does not.
TEST_F(TileLayerTest, TileBackFromMemoryFadesInAgain) {
    auto view = makeView(&network, {kHelsinki, 13, 0});
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));
    // A fade that outlasts the test: what a frame shows does not depend on the machine's speed.
    view->tileLayer().setFadeInMs(qint64(24) * 3600 * 1000);
    const QColor background = QColor::fromRgba(MapView::kBackground);
    struct Case {
        const char* name;
        LatLng awayTo;
        QColor shownOnReturn;
    };
    const Case cases[] = {
        // Half a tile away and back: the tile never left.
        {"within_the_keep_buffer",
         {kHelsinki.latitude, kHelsinki.longitude + 0.02},
         colourOfLevel(13)},
        // Tampere: no Helsinki tile is kept there.
        {"out_of_the_view", {61.4978, 23.7610}, background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->controller().moveTo(c.awayTo, 13);
        view->controller().moveTo(kHelsinki, 13);
        EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), c.shownOnReturn.rgb());
    }
    EXPECT_TRUE(view->tileLayer().isFading());
    view->tileLayer().setFadeInMs(TileLayer::kFadeInMs);
    ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));
    EXPECT_EQ(render(*view).pixelColor(200, 150).rgb(), colourOfLevel(13).rgb());
    // From memory, not fetched again.
    const auto& seen = server.server().requests();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const auto& r) { return r.url.path() == "/13/4663/2371.png"; }),
              1);
}

// A tile with detail in it, so that the filtering of a turned and scaled tile shows.
QImage detailedTile(TileId id) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id.x * 37 + id.y * 91) % 360, 120, 230));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 3));
    for (int i = 0; i < 256; i += 32) {
        painter.drawLine(i, 0, 255 - i, 255);
        painter.drawLine(0, i, 255, 255 - i);
    }
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(id.zoom).arg(id.x).arg(id.y));
    return image;
}

// The frame where the zoom comes to rest as every tile was drawn into it, one by one, turned
// and scaled on its own: a picture with a margin, put on the screen at whole pixels.
QImage drawnTileByTile(MapView& view) {
    const MapViewport screen = view.controller().viewport();
    const QSizeF margin(TileLayer::kPictureMarginPx, TileLayer::kPictureMarginPx);
    const MapViewport viewport(screen.camera(), screen.size() + 2 * margin);
    QImage picture(viewport.size().toSize(), QImage::Format_RGB32);
    picture.fill(QColor::fromRgba(MapView::kBackground));
    QPainter painter(&picture);
    const int z = tileZoomForZoom(viewport.camera().zoom);
    painter.setTransform(viewport.tileToScreenTransform(z));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileId& tile : tileCover(viewport, z, 0)) {
        if (const QImage* image = view.tileLayer().memoryCache().find(tile.wrapped()))
            painter.drawImage(QRectF(tile.x, tile.y, 1, 1), *image);
    }
    painter.end();
    QImage frame(screen.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter framePainter(&frame);
    framePainter.drawImage(QPointF(-margin.width(), -margin.height()), picture);
    return frame;
}

// The picture of the resting zoom is drawn ahead in bands while the zoom still changes (or the
// camera flies to its target); the frame that shows it matches the tiles drawn one by one at
// that camera.
TEST_F(TileLayerTest, SettledFrameMatchesTheTilesDrawnOneByOne) {
    // Drawn in bands, each tile is sampled at the same points as when drawn whole; only where
    // the edges of two turned tiles meet may a pixel fall to the other tile (or to neither).
    constexpr double kMaxDifferingShare = 0.0005;
    server.drawTile = detailedTile;
    const struct {
        const char* name;
        Camera rest;
        bool animated;  // the picture is drawn ahead for the animation's target
    } cases[] = {
        {"zoomed_in_turned", {kHelsinki, 13.3, 30}, false},
        {"zoomed_out_turned_back", {kHelsinki, 12.6, -45}, false},
        {"north_up", {{60.17, 24.95}, 13.45, 0}, false},
        {"animated", {{60.18, 24.92}, 13.2, 10}, true},
    };
    // Not shown: only the frames rendered here are drawn.
    MapView shownNowhere(&network,
                         MapView::Options{server.url(), cacheDir.path(), {kHelsinki, 13, 30}});
    shownNowhere.resize(kSize);
    shownNowhere.controller().setViewportSize(kSize);
    MapView* view = &shownNowhere;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every tile of the resting camera in memory first, faded in.
        view->controller().setCamera(c.rest);
        ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13, TileLayer::kPanBufferTiles); }));
        view->controller().setCamera({kHelsinki, 13, 30});
        view->tileLayer().settleZoom();
        ASSERT_TRUE(waitFor([&] { return showsLevel(*view, 13); }));

        view->tileLayer().setZoomSettleMs(std::numeric_limits<int>::max());
        const quint64 draws = view->tileLayer().pictureDraws();
        if (c.animated) {
            view->controller().animateTo(c.rest, 300, QEasingCurve::OutCubic);
            ASSERT_TRUE(waitFor([&] {
                return !view->controller().isAnimating() && !view->tileLayer().isZoomChanging();
            }));
            ASSERT_EQ(view->controller().camera(), c.rest);
        } else {
            view->controller().setCamera(c.rest);
            ASSERT_TRUE(view->tileLayer().isZoomChanging());
            ASSERT_TRUE(waitFor([&] { return view->tileLayer().isPictureReady(); }));
            view->tileLayer().settleZoom();
        }
        const QImage settled = render(*view);
        EXPECT_EQ(view->tileLayer().pictureDraws(), draws + 1);
        EXPECT_FALSE(view->tileLayer().isFading());

        const auto [largest, pixels] = difference(settled, drawnTileByTile(*view));
        EXPECT_LE(pixels, kMaxDifferingShare * kSize.width() * kSize.height())
            << "largest difference of a channel: " << largest;
        view->tileLayer().setZoomSettleMs(TileLayer::kZoomSettleMs);
    }
}

// Offline, with every tile of level 13 around Helsinki in memory, each in its own colour.
class ZoomFramesTest : public ::testing::Test {
protected:
    static constexpr TileId kCentre{13, 4663, 2371};
    static constexpr Camera kStart{kHelsinki, 12.8, 20};

    void SetUp() override {
        for (int x = kCentre.x - 5; x <= kCentre.x + 5; ++x) {
            for (int y = kCentre.y - 5; y <= kCentre.y + 5; ++y) {
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(colourOfTile({13, x, y}));
                view.tileLayer().memoryCache().insert({13, x, y}, tile);
            }
        }
        // These tests are about the picture: tiles from memory appear at once.
        view.tileLayer().setFadeInMs(0);
        window = std::make_unique<testing::MapWindow>(view, kSize);
        ASSERT_TRUE(window->exposed);
    }

    static QColor colourOfTile(TileId id) {
        return QColor::fromHsv((id.x * 37 + id.y * 91) % 360, 120, 230);
    }

    // Every point of a grid that lies well inside a tile shows that tile's colour (other levels
    // show it as their stand-in).
    void expectTilesInPlace(const QImage& image) {
        const MapViewport viewport = view.controller().viewport();
        int checked = 0;
        for (int x = 5; x < kSize.width(); x += 15) {
            for (int y = 5; y < kSize.height(); y += 15) {
                const QPointF tile = worldToTile(viewport.screenToWorld({x + 0.5, y + 0.5}), 13);
                const QPointF within(tile.x() - std::floor(tile.x()),
                                     tile.y() - std::floor(tile.y()));
                if (std::min(within.x(), within.y()) < 0.1 ||
                    std::max(within.x(), within.y()) > 0.9)
                    continue;
                ++checked;
                const TileId id{13, int(std::floor(tile.x())), int(std::floor(tile.y()))};
                EXPECT_EQ(image.pixelColor(x, y).rgb(), colourOfTile(id).rgb()) << x << "," << y;
            }
        }
        EXPECT_GT(checked, 150);
    }

    MapView view{nullptr, {{}, {}, kStart}};
    std::unique_ptr<testing::MapWindow> window;
};

TEST_F(ZoomFramesTest, PictureStandsInWhileTheZoomChangesAndTilesAreDrawnOnceItSettles) {
    struct Case {
        const char* name;
        std::function<void(MapView&)> change;
        bool animated;
    };
    const Case cases[] = {
        {"wheel",
         [](MapView& v) {
             const QPointF cursor(120, 90);
             QWheelEvent wheel(cursor, v.mapToGlobal(cursor), {}, {0, 60}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(&v, &wheel);
         },
         false},
        {"pinch",
         [](MapView& v) {
             v.pointerGestures().pinchBegin({150, 150}, {250, 150});
             v.pointerGestures().pinchUpdate({125, 140}, {280, 160});
             v.pointerGestures().pinchEnd();
         },
         false},
        {"animation",
         [](MapView& v) {
             v.controller().animateTo({kHelsinki, 13.3, 20}, 1000, QEasingCurve::Linear);
             ASSERT_TRUE(QTest::qWaitFor([&] { return v.controller().camera().zoom > 12.85; }));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.controller().setCamera(kStart);
        view.tileLayer().settleZoom();
        // An animation's frames may come far apart on a busy machine: only its end settles.
        view.tileLayer().setZoomSettleMs(c.animated ? std::numeric_limits<int>::max()
                                                    : TileLayer::kZoomSettleMs);
        render(view);
        const quint64 draws = view.tileLayer().pictureDraws();

        c.change(view);
        ASSERT_NE(view.controller().camera().zoom, kStart.zoom);
        ASSERT_EQ(tileZoomForZoom(view.controller().camera().zoom), 13);
        EXPECT_TRUE(view.tileLayer().isZoomChanging());
        expectTilesInPlace(render(view));
        EXPECT_EQ(view.tileLayer().pictureDraws(), draws);

        if (c.animated) {
            // Settled as the animation ends, not some time after.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view.controller().isAnimating(); }));
            EXPECT_FALSE(view.tileLayer().isZoomChanging());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.tileLayer().isZoomChanging(); }));
        expectTilesInPlace(render(view));
        EXPECT_EQ(view.tileLayer().pictureDraws(), draws + 1);
        render(view);
        EXPECT_EQ(view.tileLayer().pictureDraws(), draws + 1);
    }
}

TEST_F(ZoomFramesTest, TilesAreDrawnWhenTheLevelChangesOrThePictureWouldNotCover) {
    const MapViewport start(kStart, kSize);
    const struct {
        const char* name;
        Camera camera;
    } cases[] = {
        {"next_tile_level", {kHelsinki, 13.6, 20}},
        {"level_above", {kHelsinki, 12.4, 20}},
        {"moved_beyond_the_picture", {start.pannedByScreen({-500, 0}).centre, 12.9, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.controller().setCamera(kStart);
        view.tileLayer().settleZoom();
        render(view);
        const quint64 draws = view.tileLayer().pictureDraws();
        view.controller().setCamera(c.camera);
        ASSERT_TRUE(view.tileLayer().isZoomChanging());
        const QImage image = render(view);
        EXPECT_EQ(view.tileLayer().pictureDraws(), draws + 1);
        expectTilesInPlace(image);
    }
}

TEST(TileCache, EvictsLeastRecentlyUsedBeyondItsBound) {
    QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
    TileCache cache(3 * tile.sizeInBytes());
    cache.insert({1, 0, 0}, tile);
    cache.insert({1, 1, 0}, tile);
    cache.insert({1, 0, 1}, tile);
    ASSERT_TRUE(cache.find({1, 0, 0}));  // now the most recently used
    cache.insert({1, 1, 1}, tile);
    EXPECT_TRUE(cache.contains({1, 0, 0}));
    EXPECT_FALSE(cache.contains({1, 1, 0}));
    EXPECT_TRUE(cache.contains({1, 0, 1}));
    EXPECT_TRUE(cache.contains({1, 1, 1}));
    EXPECT_EQ(cache.sizeInBytes(), 3 * tile.sizeInBytes());
}

}  // namespace
}  // namespace mapview
