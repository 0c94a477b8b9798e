// The pictures drawn ahead on their own: band by band while the event loop is idle, drawn
// again when a tile comes, and the camera where an animation shows its next tile level.

#include "mapview/tile_pictures_ahead.h"

#include <gtest/gtest.h>

#include <QImage>

#include "mapview/tile_cover.h"
#include "tests/mapview/image_difference.h"
#include "tests/mapview/tile_test_support.h"

namespace mapview {
namespace {

using testing::colourOfLevel;
using testing::difference;
using testing::waitFor;

constexpr LatLng kHelsinki{60.1695, 24.9354};
const QSizeF kSize(400, 300);

TEST(TilePicturesAheadLevels, NextLevelCameraOfAMove) {
    const struct {
        const char* name;
        double now, from, to;
        std::optional<double> zoom;  // of the camera returned
    } cases[] = {
        {"in_comes_to_the_next_level_at_its_edge", 10.2, 10.2, 13.7, 10.5},
        {"in_on_its_way", 11.6, 10.2, 13.7, 12.5},
        {"out_leaves_the_level_at_its_edge", 13.7, 13.7, 10.2, std::nextafter(12.5, 13.0)},
        {"out_to_the_target_level", 11.2, 13.7, 10.2, std::nullopt},
        {"within_one_level", 12.6, 12.6, 13.4, std::nullopt},
        {"no_zoom_change", 12.0, 12.0, 12.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraMove move{{kHelsinki, c.from, 10}, {{60.2, 25.0}, c.to, 10}};
        const auto camera = TilePicturesAhead::nextLevelCamera({kHelsinki, c.now, 10}, move);
        ASSERT_EQ(camera.has_value(), c.zoom.has_value());
        if (!camera)
            continue;
        EXPECT_EQ(camera->zoom, *c.zoom);
        const Camera expected = move.at((*c.zoom - c.from) / (c.to - c.from));
        EXPECT_EQ(camera->centre, expected.centre);
    }
}

class TilePicturesAheadTest : public ::testing::Test {
protected:
    void putLevelInMemory(const Camera& camera, int zoom) {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(colourOfLevel(zoom));
        for (const TileId& id : tileCover(MapViewport(camera, kSize), zoom, 1))
            cache.insert(id.wrapped(), tile);
    }

    // The picture for `viewport` drawn at once.
    TilePicture drawnAtOnce(const MapViewport& viewport) {
        TilePicture picture;
        drawing.begin(picture, viewport, false);
        drawing.drawRows(picture, 0, picture.image.height(), false);
        return picture;
    }

    TileCache cache;
    TileSet failed;
    TileDrawing drawing{cache, failed};
    TilePicturesAhead ahead{drawing};
};

// Drawn in bands while the event loop is idle, the resting picture is the one drawn at once.
TEST_F(TilePicturesAheadTest, RestingPictureIsDrawnBandByBand) {
    const MapViewport viewport({kHelsinki, 13.3, 30}, kSize);
    putLevelInMemory(viewport.camera(), 13);
    const quint64 draws = drawing.draws();
    ahead.prepare(viewport, std::nullopt);
    EXPECT_FALSE(ahead.isReady());
    ASSERT_TRUE(waitFor([&] { return ahead.isReady(); }));
    const int height = TileDrawing::pictureSize(viewport).height();
    const int bands =
        (height + TilePicturesAhead::kPrepareBandRows - 1) / TilePicturesAhead::kPrepareBandRows;
    EXPECT_EQ(drawing.draws() - draws, quint64(bands));

    TilePicture taken;
    EXPECT_FALSE(ahead.takeResting(MapViewport({kHelsinki, 13.2, 30}, kSize), taken));
    ASSERT_TRUE(ahead.takeResting(viewport, taken));
    EXPECT_EQ(taken.camera, viewport.camera());
    // Turned, a pixel on a band's edge may fall to the tile beside it.
    const QSize size = taken.image.size();
    EXPECT_LE(difference(taken.image, drawnAtOnce(viewport).image).pixels,
              0.0005 * size.width() * size.height());
    // Taken, it is drawn ahead no more.
    EXPECT_FALSE(ahead.isReady());
    EXPECT_FALSE(ahead.takeResting(viewport, taken));
}

// A tile that comes after the picture was drawn ahead makes it drawn again, with the tile.
TEST_F(TilePicturesAheadTest, TileThatComesIsDrawnAheadAgain) {
    const MapViewport viewport({kHelsinki, 13, 0}, kSize);
    putLevelInMemory(viewport.camera(), 12);
    ahead.prepare(viewport, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return ahead.isReady(); }));
    putLevelInMemory(viewport.camera(), 13);
    ahead.tileCame();
    EXPECT_FALSE(ahead.isReady());
    ASSERT_TRUE(waitFor([&] { return ahead.isReady(); }));
    TilePicture taken;
    ASSERT_TRUE(ahead.takeResting(viewport, taken));
    const QPoint middle(taken.image.width() / 2, taken.image.height() / 2);
    EXPECT_EQ(taken.image.pixelColor(middle).rgb(), colourOfLevel(13).rgb());
}

// During an animation the next level on its way is drawn too, with its stand-ins, and stands
// in for the frames that come to that level.
TEST_F(TilePicturesAheadTest, AnimationsNextLevelStandsIn) {
    const CameraMove move{{kHelsinki, 12.8, 20}, {{60.175, 24.95}, 14.8, 20}};
    for (const double progress : {0.0, 0.35, 0.4, 1.0}) {
        for (int zoom = 12; zoom <= 15; ++zoom)
            putLevelInMemory(move.at(progress), zoom);
    }
    ahead.prepare(MapViewport(move.from, kSize), move);
    ASSERT_TRUE(waitFor([&] { return ahead.isReady(); }));
    TilePicture taken;
    const MapViewport atLevel14(move.at(0.4), kSize);
    ASSERT_TRUE(ahead.takeStandIn(atLevel14, taken));
    EXPECT_EQ(taken.tileZoom(), 14);
    EXPECT_TRUE(taken.standInsComplete);
    EXPECT_TRUE(TileDrawing::standInTransform(taken, atLevel14).has_value());
    // The resting picture, at the target, is still there.
    ASSERT_TRUE(ahead.takeResting(MapViewport(move.to, kSize), taken));
    EXPECT_EQ(taken.tileZoom(), 15);
}

}  // namespace
}  // namespace mapview
