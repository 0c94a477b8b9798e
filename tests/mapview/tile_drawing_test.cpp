// Drawing a level's tiles from memory into a picture: each missing tile stood in for by the
// nearest loaded level above, with loaded tiles below over it, and a picture known to be old
// once a tile comes or fails.

#include "mapview/tile_drawing.h"

#include <gtest/gtest.h>

#include <QImage>

#include "mapview/tile_cover.h"
#include "tests/mapview/tile_test_support.h"

namespace mapview {
namespace {

using testing::colourOfLevel;

const MapViewport kViewport({{60.1695, 24.9354}, 13.3, 30}, QSizeF(400, 300));

TEST(TileDrawing, MissingTilesAreStoodInForByOtherLevels) {
    const struct {
        const char* name;
        std::vector<int> levels;  // in memory, each over the whole view
        QRgb middle;
    } cases[] = {
        {"own_level", {11, 12, 13, 14}, colourOfLevel(13).rgb()},
        {"level_above", {12}, colourOfLevel(12).rgb()},
        {"five_levels_above", {8}, colourOfLevel(8).rgb()},
        {"six_levels_above_is_too_far", {7}, TileDrawing::kBackground},
        {"level_below_over_the_one_above", {12, 14}, colourOfLevel(14).rgb()},
        {"two_levels_below", {15}, colourOfLevel(15).rgb()},
        {"three_levels_below_is_too_far", {16}, TileDrawing::kBackground},
        {"nothing", {}, TileDrawing::kBackground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TileCache cache;
        const TileSet failed;
        for (int zoom : c.levels) {
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(colourOfLevel(zoom));
            for (const TileId& id : tileCover(kViewport, zoom, 1))
                cache.insert(id.wrapped(), tile);
        }
        TileDrawing drawing(cache, failed);
        TilePicture picture;
        drawing.begin(picture, kViewport, false);
        drawing.drawRows(picture, 0, picture.image.height(), false);
        EXPECT_EQ(picture.image.size(), TileDrawing::pictureSize(kViewport));
        const QPoint middle(picture.image.width() / 2, picture.image.height() / 2);
        EXPECT_EQ(picture.image.pixelColor(middle).rgb(), c.middle);
    }
}

TEST(TileDrawing, PictureIsOldOnceATileComesOrFails) {
    TileCache cache;
    TileSet failed;
    TileDrawing drawing(cache, failed);
    TilePicture picture;
    EXPECT_FALSE(drawing.isCurrent(picture)) << "nothing drawn";
    drawing.begin(picture, kViewport, false);
    EXPECT_TRUE(drawing.isCurrent(picture));
    cache.insert({13, 4663, 2371}, QImage(256, 256, QImage::Format_RGB32));
    EXPECT_FALSE(drawing.isCurrent(picture));
    drawing.markCurrent(picture);
    EXPECT_TRUE(drawing.isCurrent(picture));
    failed.insert({13, 4664, 2371});
    EXPECT_FALSE(drawing.isCurrent(picture));
}

}  // namespace
}  // namespace mapview
