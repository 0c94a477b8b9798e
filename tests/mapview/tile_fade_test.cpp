// Offline, with tiles in memory: how the tile layer avoids drawing every tile in a frame. Tiles
// fade in over their stand-ins in a blend of pictures, a tile that comes is drawn into the
// picture where it shows, and an animation's tile levels are drawn ahead of the frames that
// show them.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <limits>
#include <string>

#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/tile_cover.h"
#include "mapview/tile_layer.h"
#include "tests/mapview/image_difference.h"
#include "tests/mapview/map_window.h"
#include "tests/mapview/tile_test_support.h"

namespace mapview {
namespace {

using testing::colourOfLevel;
using testing::detailedTile;
using testing::difference;
using testing::waitFor;

constexpr LatLng kHelsinki{60.1695, 24.9354};
const QSize kSize(400, 300);
// A fade that outlasts the test: a frame shows the stand-ins, whatever the machine's speed.
constexpr qint64 kEndlessFadeMs = qint64(24) * 3600 * 1000;

QImage levelTile(int zoom) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colourOfLevel(zoom));
    return tile;
}

class TileFades : public ::testing::Test {
protected:
    // Every tile of `zoom` that the camera's view (and a tile around it) shows, in memory.
    void putLevelInMemory(const Camera& camera, int zoom, const QImage& tile) {
        for (const TileId& id : tileCover(MapViewport(camera, QSizeF(kSize)), zoom, 1))
            layer.memoryCache().insert(id.wrapped(), tile);
    }

    QImage frame(const Camera& camera, std::optional<CameraMove> move = std::nullopt) {
        const MapViewport viewport(camera, QSizeF(kSize));
        layer.update(viewport, move);
        QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        layer.paint(painter, viewport);
        return image;
    }

    // Every 20th pixel shows `colour`.
    static void expectAll(const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); y += 20) {
            for (int x = 0; x < image.width(); x += 20)
                ASSERT_EQ(image.pixelColor(x, y).rgb(), colour.rgb()) << x << "," << y;
        }
    }

    TileLayer layer{nullptr, {}, {}};
};

// Frames of a fade blend the picture with the tiles' stand-ins; the tiles are not drawn again.
TEST_F(TileFades, FramesOfAFadeOnlyBlend) {
    const Camera camera{kHelsinki, 13.3, 30};
    putLevelInMemory(camera, 12, levelTile(12));
    putLevelInMemory(camera, 13, levelTile(13));
    layer.setFadeInMs(kEndlessFadeMs);
    expectAll(frame(camera), colourOfLevel(12));
    const quint64 draws = layer.pictureDraws();
    const quint64 drawing = layer.framesDrawingTiles();
    EXPECT_TRUE(layer.isFading());
    for (int i = 0; i < 3; ++i)
        expectAll(frame(camera), colourOfLevel(12));
    layer.setFadeInMs(0);
    expectAll(frame(camera), colourOfLevel(13));
    EXPECT_EQ(layer.pictureDraws(), draws);
    EXPECT_EQ(layer.framesDrawingTiles(), drawing);
    EXPECT_FALSE(layer.isFading());
}

// A tile with transparent pixels fades in over its stand-ins too, and once in shows the
// background through them, as a tile drawn on its own does.
TEST_F(TileFades, TransparentTileFadesInOverItsStandIns) {
    const Camera camera{kHelsinki, 13, 0};
    putLevelInMemory(camera, 12, levelTile(12));
    QImage holed(256, 256, QImage::Format_ARGB32_Premultiplied);
    holed.fill(colourOfLevel(13));
    {
        QPainter painter(&holed);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 256, 128, Qt::transparent);  // the upper half
    }
    putLevelInMemory(camera, 13, holed);
    layer.setFadeInMs(kEndlessFadeMs);
    expectAll(frame(camera), colourOfLevel(12));
    layer.setFadeInMs(0);
    const QImage in = frame(camera);
    const QPointF tile =
        worldToTile(MapViewport(camera, QSizeF(kSize)).screenToWorld({200, 150}), 13);
    const double within = tile.y() - std::floor(tile.y());
    // The centre of the view lies in the tile's upper or lower half.
    const QColor expected =
        within < 0.5 ? QColor::fromRgba(TileLayer::kBackground) : colourOfLevel(13);
    EXPECT_EQ(in.pixelColor(200, 150).rgb(), expected.rgb()) << within;
}

// A tile that comes while the map stands still is drawn into the picture within its square;
// the frame is the one a picture drawn anew with it would give.
TEST_F(TileFades, TileThatComesIsDrawnIntoThePicture) {
    layer.setFadeInMs(0);
    const Camera straight{kHelsinki, 13.3, 0};
    const Camera turned{kHelsinki, 13.3, 30};
    const TileId centre{13, 4663, 2371};
    const struct {
        const char* name;
        Camera camera;
        TileId comes;
    } cases[] = {
        {"tile", straight, centre},
        {"tile_turned", turned, centre},
        {"level_above", turned, centre.ancestor(1)},
        {"level_below", straight, {14, centre.x * 2 + 1, centre.y * 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = [&](TileLayer& into) {
            for (const TileId& id : tileCover(MapViewport(c.camera, QSizeF(kSize)), 13, 1)) {
                if (id.wrapped() != centre)
                    into.memoryCache().insert(id.wrapped(), detailedTile(id.wrapped()));
            }
        };
        TileLayer before(nullptr, {}, {});
        before.setFadeInMs(0);
        fill(before);
        const MapViewport viewport(c.camera, QSizeF(kSize));
        const auto render = [&](TileLayer& from) {
            from.update(viewport);
            QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            from.paint(painter, viewport);
            return image;
        };
        const QImage without = render(before);
        const quint64 draws = before.pictureDraws();
        before.addTile(c.comes, detailedTile(c.comes));
        const QImage with = render(before);
        EXPECT_EQ(before.pictureDraws(), draws);

        TileLayer anew(nullptr, {}, {});
        anew.setFadeInMs(0);
        fill(anew);
        anew.memoryCache().insert(c.comes, detailedTile(c.comes));
        const QImage expected = render(anew);
        const int changed = difference(with, without).pixels;
        const int differing = difference(with, expected).pixels;
        EXPECT_GT(changed, 1000);
        // Turned, a pixel on the square's edge may fall to the tile beside it.
        EXPECT_LE(differing, 0.0005 * kSize.width() * kSize.height());
    }
}

// More tiles than are worth drawing in one by one come between two frames: the picture is
// drawn anew, with all of them.
TEST_F(TileFades, ManyTilesBetweenTwoFramesDrawThePictureAnew) {
    layer.setFadeInMs(0);
    const Camera camera{kHelsinki, 13, 0};
    expectAll(frame(camera), QColor::fromRgba(TileLayer::kBackground));
    const quint64 draws = layer.pictureDraws();
    const auto tiles = tileCover(MapViewport(camera, QSizeF(kSize)), 13, 1);
    ASSERT_GT(tiles.size(), TileLayer::kMaxArrivals);
    for (const TileId& id : tiles)
        layer.addTile(id.wrapped(), levelTile(13));
    expectAll(frame(camera), colourOfLevel(13));
    EXPECT_EQ(layer.pictureDraws(), draws + 1);
}

// An animation through two tile levels: the picture of each level is drawn ahead, so that the
// frame where the level changes only shows it, with the level's tiles fading in over their
// stand-ins; the frame at the target shows the picture drawn ahead for it.
TEST_F(TileFades, AnimationsLevelsAreDrawnAheadOfTheFramesThatShowThem) {
    const CameraMove move{{kHelsinki, 12.8, 20}, {{60.175, 24.95}, 14.8, 20}};
    for (const double progress : {0.0, 0.3, 0.4, 0.7, 0.8, 1.0}) {
        for (int zoom = 12; zoom <= 15; ++zoom)
            putLevelInMemory(move.at(progress), zoom, levelTile(zoom));
    }
    // Frames may come far apart on a busy machine: only the end of an animation settles it.
    layer.setZoomSettleMs(std::numeric_limits<int>::max());
    // The level where it starts is in already.
    layer.setFadeInMs(0);
    expectAll(frame(move.from), colourOfLevel(13));
    const quint64 drawing = layer.framesDrawingTiles();
    // The progress where the zoom passes 13.5, and 14.5.
    const double toLevel14 = 0.7 / 2;
    const double toLevel15 = 1.7 / 2;
    const struct {
        double before;  // a frame at the old level
        double after;   // and the first at the new one
        int level;
        int standIn;  // the loaded level below covers the level above
    } steps[] = {{toLevel14 - 0.05, toLevel14 + 0.02, 14, 15},
                 {toLevel15 - 0.05, toLevel15 + 0.02, 15, 14}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.level);
        expectAll(frame(move.at(step.before), move), colourOfLevel(step.level - 1));
        ASSERT_TRUE(waitFor([&] { return layer.isPictureReady(); }));
        layer.setFadeInMs(kEndlessFadeMs);
        // Its tiles fade in over their stand-ins.
        expectAll(frame(move.at(step.after), move), colourOfLevel(step.standIn));
        layer.setFadeInMs(0);
        expectAll(frame(move.at(step.after + 0.01), move), colourOfLevel(step.level));
        EXPECT_EQ(layer.framesDrawingTiles(), drawing);
    }
    expectAll(frame(move.to, move), colourOfLevel(15));
    EXPECT_EQ(layer.framesDrawingTiles(), drawing);
}

struct FadeWindowCase {
    std::string name;
    QPoint offset;     // of the map in its window
    qreal pixelRatio;  // 0: as the window shows it on screen
    double bearing;
    friend void PrintTo(const FadeWindowCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<FadeWindowCase> fadeWindowCases() {
    std::vector<FadeWindowCase> cases;
    for (const QPoint offset : {QPoint(0, 0), QPoint(0, 56), QPoint(30, 56)}) {
        for (const qreal ratio : {0.0, 1.0, 2.0}) {
            for (const double bearing : {0.0, 30.0}) {
                cases.push_back(
                    {"at_" + std::to_string(offset.x()) + "_" + std::to_string(offset.y()) + "_" +
                         testing::pictureName(ratio) + (bearing == 0 ? "_straight" : "_turned"),
                     offset, ratio, bearing});
            }
        }
    }
    return cases;
}

class TileFadesInAWindow : public ::testing::TestWithParam<FadeWindowCase> {};

int largestChannelDifference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Where the map lies in its window and at a pixel ratio of 2 too, tiles that fade in blend over
// their stand-ins in place. At the start of the fade the map shows the stand-ins everywhere; a
// while into it, a blend of the two everywhere: a blend put off its place would leave a strip
// of the arriving tiles at full opacity.
TEST_P(TileFadesInAWindow, BlendInPlaceOverTheirStandIns) {
    const FadeWindowCase& c = GetParam();
    const Camera camera{kHelsinki, 13.3, c.bearing};
    MapView view(nullptr, {{}, {}, camera});
    view.tileLayer().setFadeInMs(kEndlessFadeMs);
    testing::MapWindow window(view, kSize, c.offset);
    ASSERT_TRUE(window.exposed);
    const MapViewport viewport(camera, QSizeF(kSize));
    for (const TileId& id : tileCover(viewport, 12, 2))
        view.tileLayer().memoryCache().insert(id.wrapped(), levelTile(12));
    view.update();
    const QColor below = colourOfLevel(12).toRgb();
    const QColor above = colourOfLevel(13).toRgb();
    ASSERT_TRUE(waitFor(
        [&] { return window.picture(c.pixelRatio).pixelColor(5, 5).rgb() == below.rgb(); }));

    QElapsedTimer since;
    since.start();
    for (const TileId& id : tileCover(viewport, 13, 1))
        view.tileLayer().addTile(id.wrapped(), levelTile(13));
    const QImage early = window.picture(c.pixelRatio);
    // A while into the fade, the tiles show at a third or more (each from when it came).
    ASSERT_TRUE(waitFor([&] { return since.elapsed() >= 60; }));
    view.tileLayer().setFadeInMs(3 * since.elapsed());
    const QImage midway = window.picture(c.pixelRatio);
    view.tileLayer().setFadeInMs(kEndlessFadeMs);

    // Turned, the edges of two tiles' footprints may leave a pixel to neither.
    const double allowedShare = c.bearing == 0 ? 0 : 0.002;
    const auto misplaced = [&](const QImage& image, const auto& isRight) {
        int wrong = 0;
        int samples = 0;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                ++samples;
                wrong += isRight(image.pixelColor(x, y)) ? 0 : 1;
            }
        }
        EXPECT_LE(wrong, allowedShare * samples) << "of " << samples;
    };
    {
        SCOPED_TRACE("early");
        misplaced(early, [&](const QColor& p) { return largestChannelDifference(p, below) <= 1; });
    }
    {
        SCOPED_TRACE("midway");
        const auto between = [](int value, int a, int b) {
            return value >= std::min(a, b) - 1 && value <= std::max(a, b) + 1;
        };
        misplaced(midway, [&](const QColor& p) {
            return between(p.red(), below.red(), above.red()) &&
                   between(p.green(), below.green(), above.green()) &&
                   between(p.blue(), below.blue(), above.blue()) &&
                   largestChannelDifference(p, below) > 3 && largestChannelDifference(p, above) > 3;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, TileFadesInAWindow, ::testing::ValuesIn(fadeWindowCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mapview
