#pragma once

// The tiles of one level drawn once for one camera into a picture larger than the view, which
// frames then copy, or turn and scale while the zoom changes. Tiles that fade in are blended
// over their stand-ins in a copy of it, so that a fade costs a blend of the tiles it concerns
// rather than drawing every tile again.

#include <QImage>
#include <QPoint>
#include <QTransform>
#include <unordered_set>
#include <vector>

#include "mapview/camera.h"
#include "mapview/tile_id.h"

class QPainter;

namespace mapview {

struct TilePicture {
    QImage image;     // every tile at full opacity, stand-ins where a tile is missing
    QImage standIns;  // what shows beneath a tile while it fades in
    QImage shown;     // `image`, with the tiles that fade in blended over their stand-ins
    Camera camera;    // at the middle of the image
    QPointF centreWorld;
    quint64 cacheGeneration = 0;
    size_t failedCount = 0;
    // Whose stand-ins `standIns` holds: every tile's, or those of these tiles (as covered,
    // not wrapped).
    bool standInsComplete = false;
    std::unordered_set<TileId, TileIdHash> standInsDrawn;
    // Tiles that came since the picture was drawn (wrapped), drawn into it before it shows.
    std::vector<TileId> arrived;
    // The tiles that `shown` has at less than full opacity; elsewhere it matches `image` when
    // `shownMatches`.
    std::unordered_set<TileId, TileIdHash> blended;
    bool shownMatches = false;

    [[nodiscard]] const QImage& current() const { return blended.empty() ? image : shown; }
    [[nodiscard]] MapViewport viewport() const { return {camera, QSizeF(image.size())}; }
    [[nodiscard]] int tileZoom() const;
    [[nodiscard]] bool hasStandIns(TileId tile) const {
        return standInsComplete || standInsDrawn.contains(tile);
    }
    // Drawn anew: no tile is blended and no stand-in drawn. The memory stays for reuse: a
    // fresh picture's pages would cost a frame their first touch.
    void restart();
    // Every fade is over: `shown` matches `image` again.
    void endFades();
    // Lets the memory of the stand-ins and of `shown` go, unless a tile is blended.
    void releaseSpare();

    // Draws the tile at `opacity` over its stand-ins with `painter`, whose pixel `at` is the
    // picture's top-left, the part of it `within` (picture pixels) only. `tileToPicture` maps
    // the tile's level into the picture. `transparentTile`, when the tile's image has
    // transparent pixels, is drawn over the stand-ins itself: blending the picture would show
    // the background through them instead.
    void compose(QPainter& painter, QPoint at, const QTransform& tileToPicture, TileId tile,
                 double opacity, const QRect& within, const QImage* transparentTile) const;
    // Composes the tile so in `shown`; at full opacity, all of it.
    void blend(const QTransform& tileToPicture, TileId tile, double opacity, const QRect& within,
               const QImage* transparentTile = nullptr);
};

// Makes `image` an opaque image of `size`, keeping its memory when it has that size already.
void reuseOrAllocate(QImage& image, QSize size);

}  // namespace mapview
