#pragma once

// Draws the tiles of one level from memory into pictures, with stand-ins from the levels above
// and below where a tile is missing, and knows when a picture is older than what memory and
// the failed tiles say.

#include <QRgb>
#include <optional>
#include <unordered_set>

#include "mapview/camera.h"
#include "mapview/tile_cache.h"
#include "mapview/tile_id.h"
#include "mapview/tile_picture.h"

class QPainter;

namespace mapview {

using TileSet = std::unordered_set<TileId, TileIdHash>;

class TileDrawing final {
public:
    static constexpr QRgb kBackground = 0xFFE0E0E0;  // where no tile is drawn
    static constexpr int kParentLevels = 5;          // stand-ins looked for above a missing tile
    static constexpr int kChildLevels = 2;           // and below it
    // The tiles are drawn once into a picture this much larger than the view on every side;
    // a pan within it only moves the picture.
    static constexpr int kPictureMarginPx = 128;

    // `failed` are the tiles that will not come: a picture is old once they change.
    TileDrawing(TileCache& cache, const TileSet& failed) : mCache(cache), mFailed(failed) {}
    TileDrawing(const TileDrawing&) = delete;
    TileDrawing& operator=(const TileDrawing&) = delete;

    // The picture's size for this viewport.
    [[nodiscard]] static QSize pictureSize(const MapViewport& viewport);
    // Maps the picture onto the viewport; empty when it is of another tile level or would not
    // cover the whole view.
    [[nodiscard]] static std::optional<QTransform> standInTransform(const TilePicture& picture,
                                                                    const MapViewport& viewport);

    [[nodiscard]] bool isCurrent(const TilePicture& picture) const;
    // Notes that the picture shows what memory holds now.
    void markCurrent(TilePicture& picture) const;
    // Starts a picture over: allocated at its size, its camera and what it is drawn from noted.
    void begin(TilePicture& picture, const MapViewport& viewport, bool withStandIns) const;
    // Draws the rows [top, bottom) of the picture (and of its stand-ins).
    void drawRows(TilePicture& picture, int top, int bottom, bool withStandIns);
    // Draws the tiles that came since the picture was drawn into it, where they show.
    void drawArrivals(TilePicture& picture);
    // Draws the stand-ins of one tile into the picture's `standIns`.
    void drawStandIns(TilePicture& picture, TileId tile, const QTransform& tileToPicture);

    // The tile's image in memory, marked as just used.
    [[nodiscard]] const QImage* find(TileId id) { return mCache.find(id); }
    // Bands and stand-ins drawn, in frames or ahead.
    [[nodiscard]] quint64 draws() const { return mDraws; }

private:
    enum class Drawn { Tiles, StandIns };
    // Draws the tiles that reach into `area` of the picture at full opacity (stand-ins where one
    // is missing), or the stand-ins of every one of them.
    void paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area,
                    Drawn drawn);
    void paintStandIns(QPainter& painter, TileId tile);

    TileCache& mCache;
    const TileSet& mFailed;
    quint64 mDraws = 0;
};

}  // namespace mapview
