#pragma once

// The tiles that fade in over their stand-ins, with when each began: a tile that comes, or
// comes back into view, fades in. Blends a picture's fading tiles over their stand-ins rather
// than drawing every tile again.

#include <QElapsedTimer>
#include <QPoint>
#include <QRectF>
#include <functional>
#include <unordered_map>

#include "mapview/tile_drawing.h"
#include "mapview/tile_id.h"
#include "mapview/tile_picture.h"

class QPainter;

namespace mapview {

class TileFades final {
public:
    static constexpr qint64 kDefaultLengthMs = 100;
    // Milliseconds from any fixed start.
    using Clock = std::function<qint64()>;

    // Without a clock, the time since the fades were made.
    explicit TileFades(Clock clock = {});
    TileFades(const TileFades&) = delete;
    TileFades& operator=(const TileFades&) = delete;

    void setLengthMs(qint64 ms) { mLengthMs = ms; }
    // The tile (wrapped) fades in from now.
    void start(TileId id) { mStartMs[id] = now(); }
    [[nodiscard]] bool isFading() const;
    // The tile's opacity now: 1 once its fade is over, when it is forgotten.
    [[nodiscard]] double opacity(TileId id);

    enum class Blended {
        Nothing,  // no tile fades and none was blended
        Fading,   // some tile still fades in
        Over,     // every fade is over: the picture shows its tiles as they are
    };
    // Blends the picture's tiles that fade in over their stand-ins, where they reach into
    // `visible` (picture pixels): in the picture's `shown`, or straight into `frame` (its pixel
    // `at` the picture's top-left) after the picture was copied there.
    Blended blend(TilePicture& picture, TileDrawing& drawing, const QRectF& visible,
                  QPainter* frame = nullptr, QPoint at = {});

private:
    [[nodiscard]] qint64 now() const { return mClock ? mClock() : mElapsed.elapsed(); }

    Clock mClock;
    QElapsedTimer mElapsed;
    qint64 mLengthMs = kDefaultLengthMs;
    std::unordered_map<TileId, qint64, TileIdHash> mStartMs;
};

}  // namespace mapview
