#include "mapview/tile_fades.h"

#include <algorithm>

#include "mapview/tile_cover.h"

namespace mapview {

TileFades::TileFades(Clock clock) : mClock(std::move(clock)) {
    // Started here so that now() without a clock counts from construction.
    mElapsed.start();
}

bool TileFades::isFading() const {
    const qint64 at = now();
    return std::any_of(mStartMs.begin(), mStartMs.end(),
                       [this, at](const auto& entry) { return at - entry.second < mLengthMs; });
}

// Example: length 100, start 1000, now 1025 gives 0.25; at 1100 the ratio is 1, the entry is
// erased and later calls return 1.
double TileFades::opacity(TileId id) {
    const auto found = mStartMs.find(id);
    if (found == mStartMs.end())
        return 1;
    // A zero or negative length ends the fade at once and never divides by it.
    if (mLengthMs <= 0) {
        mStartMs.erase(found);
        return 1;
    }
    const double opacity = double(now() - found->second) / double(mLengthMs);
    if (opacity >= 1) {
        mStartMs.erase(found);
        return 1;
    }
    // Clamped so a clock reading before the start gives 0, not a negative opacity.
    return std::max(0.0, opacity);
}

TileFades::Blended TileFades::blend(TilePicture& picture, TileDrawing& drawing,
                                    const QRectF& visible, QPainter* frame, QPoint at) {
    // With a frame the fades go straight into it, so the tiles blended into the picture earlier
    // are forgotten and shownMatches is cleared.
    if (frame && !picture.blended.empty()) {
        picture.blended.clear();
        picture.shownMatches = false;
    }
    if (mStartMs.empty() && picture.blended.empty())
        return Blended::Nothing;
    const MapViewport drawn = picture.viewport();
    const int z = picture.tileZoom();
    const QTransform tileToPicture = drawn.tileToScreenTransform(z);
    bool fading = false;
    // Blended tiles are keyed by their unwrapped column and fades by the wrapped one, so each
    // world copy is blended on its own while sharing one start time.
    for (const TileId& tile : tileCover(drawn, z, 0)) {
        const TileId id = tile.wrapped();
        const bool wasBlended = picture.blended.contains(tile);
        if (!wasBlended && !mStartMs.contains(id))
            continue;
        const QImage* image = drawing.find(id);
        // Without its image the picture shows the tile's stand-ins already.
        const double alpha = image ? opacity(id) : 1;
        if (alpha >= 1) {
            // A tile blended earlier whose fade has ended is blended once more at full opacity
            // over the whole picture, so no part of it stays half faded.
            if (wasBlended)
                picture.blend(tileToPicture, tile, 1, picture.image.rect());
            continue;
        }
        fading = true;
        // Out of sight it is blended when it comes into view.
        if (!tileToPicture.mapRect(QRectF(tile.x, tile.y, 1, 1)).intersects(visible))
            continue;
        if (!picture.hasStandIns(tile))
            drawing.drawStandIns(picture, tile, tileToPicture);
        // image cannot be null here, because alpha below 1 needs an image.
        const QImage* transparent = image->hasAlphaChannel() ? image : nullptr;
        if (frame)
            picture.compose(*frame, at, tileToPicture, tile, alpha, visible.toAlignedRect(),
                            transparent);
        else
            picture.blend(tileToPicture, tile, alpha, visible.toAlignedRect(), transparent);
    }
    if (!fading)
        picture.endFades();
    // Tiles that arrived outside the view are done fading by the time they come into it.
    const qint64 nowMs = now();
    std::erase_if(mStartMs,
                  [this, nowMs](const auto& entry) { return nowMs - entry.second >= mLengthMs; });
    return fading ? Blended::Fading : Blended::Over;
}

}  // namespace mapview
