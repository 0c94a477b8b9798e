// The fades of tiles on their own, with a clock the test turns: how opaque a tile is while it
// fades in, and a picture's fading tiles blended over their stand-ins.

#include "mapview/tile_fades.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "mapview/tile_cover.h"
#include "tests/mapview/tile_test_support.h"

namespace mapview {
namespace {

using testing::colourOfLevel;

constexpr qint64 kLengthMs = 100;

// Opacity goes from 0 to 1 over the fade's length; once over, the fade is forgotten.
TEST(TileFadeTimes, OpacityRisesOverTheLengthOfTheFade) {
    qint64 nowMs = 1000;
    TileFades fades([&] { return nowMs; });
    fades.setLengthMs(kLengthMs);
    const TileId tile{13, 4663, 2371};
    const TileId other{13, 4664, 2371};
    EXPECT_EQ(fades.opacity(tile), 1) << "a tile that does not fade";
    EXPECT_FALSE(fades.isFading());
    fades.start(tile);
    const struct {
        qint64 afterMs;
        double opacity;
        bool fading;
    } steps[] = {{0, 0, true}, {25, 0.25, true}, {99, 0.99, true}, {100, 1, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.afterMs);
        nowMs = 1000 + step.afterMs;
        EXPECT_EQ(fades.isFading(), step.fading);
        EXPECT_DOUBLE_EQ(fades.opacity(tile), step.opacity);
        EXPECT_EQ(fades.opacity(other), 1);
    }
    // Over, it does not fade again when the clock goes back.
    nowMs = 1000;
    EXPECT_EQ(fades.opacity(tile), 1);
    EXPECT_FALSE(fades.isFading());
}

TEST(TileFadeTimes, NoLengthShowsTheTileAtOnce) {
    TileFades fades([] { return qint64(0); });
    fades.setLengthMs(0);
    const TileId tile{5, 17, 9};
    fades.start(tile);
    EXPECT_FALSE(fades.isFading());
    EXPECT_EQ(fades.opacity(tile), 1);
}

QImage levelTile(int zoom) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colourOfLevel(zoom));
    return tile;
}

// The picture's level fades in over the level above: half way, every pixel of `shown` or of
// the frame is the mix of the two; at the end, the picture's own tiles show and the fade is
// over.
TEST(TileFadeBlend, BlendsTheFadingTilesOverTheirStandIns) {
    const MapViewport viewport({{60.1695, 24.9354}, 13.3, 30}, QSizeF(400, 300));
    TileCache cache;
    const TileSet failed;
    TileDrawing drawing(cache, failed);
    for (int zoom : {12, 13}) {
        for (const TileId& id : tileCover(viewport, zoom, 1))
            cache.insert(id.wrapped(), levelTile(zoom));
    }
    TilePicture picture;
    drawing.begin(picture, viewport, true);
    drawing.drawRows(picture, 0, picture.image.height(), true);

    qint64 nowMs = 0;
    TileFades fades([&] { return nowMs; });
    fades.setLengthMs(kLengthMs);
    for (const TileId& id : tileCover(picture.viewport(), 13, 0))
        fades.start(id.wrapped());
    const QColor above = colourOfLevel(12);
    const QColor own = colourOfLevel(13);
    const auto mix = [&](const QColor& a, const QColor& b) {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                      (a.blue() + b.blue()) / 2);
    };
    const auto expectNear = [](const QColor& got, const QColor& want) {
        EXPECT_NEAR(got.red(), want.red(), 2);
        EXPECT_NEAR(got.green(), want.green(), 2);
        EXPECT_NEAR(got.blue(), want.blue(), 2);
    };
    const QRectF visible(QPointF(0, 0), picture.image.size());
    const QPoint middle(picture.image.width() / 2, picture.image.height() / 2);

    nowMs = kLengthMs / 2;
    ASSERT_EQ(fades.blend(picture, drawing, visible), TileFades::Blended::Fading);
    expectNear(picture.current().pixelColor(middle), mix(above, own));
    expectNear(picture.image.pixelColor(middle), own);

    QImage frame(picture.image.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        painter.drawImage(0, 0, picture.image);
        ASSERT_EQ(fades.blend(picture, drawing, visible, &painter, {0, 0}),
                  TileFades::Blended::Fading);
    }
    expectNear(frame.pixelColor(middle), mix(above, own));

    nowMs = kLengthMs;
    EXPECT_EQ(fades.blend(picture, drawing, visible), TileFades::Blended::Over);
    EXPECT_TRUE(picture.blended.empty());
    EXPECT_EQ(picture.current().pixelColor(middle).rgb(), own.rgb());
    EXPECT_EQ(fades.blend(picture, drawing, visible), TileFades::Blended::Nothing);
}

}  // namespace
}  // namespace mapview
