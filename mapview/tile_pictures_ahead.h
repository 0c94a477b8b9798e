#pragma once

// The pictures drawn ahead of the frames that show them, band by band while the event loop is
// idle: for where the zoom comes to rest, and for the tile levels on an animation's way.

#include <QTimer>
#include <optional>

#include "mapview/camera.h"
#include "mapview/tile_drawing.h"
#include "mapview/tile_picture.h"

namespace mapview {

class TilePicturesAhead final {
public:
    // Drawn in bands of this many rows, one per pass of the event loop, so that the frame where
    // the zoom comes to rest only shows the picture.
    static constexpr int kPrepareBandRows = 64;
    // Started once the zoom has stood this long (at once for an animation's known end), so that
    // a zoom still under way is not drawn ahead at every step.
    static constexpr int kPrepareAfterMs = 30;

    explicit TilePicturesAhead(TileDrawing& drawing);
    TilePicturesAhead(const TilePicturesAhead&) = delete;
    TilePicturesAhead& operator=(const TilePicturesAhead&) = delete;

    // While the zoom changes: the picture where it comes to rest and, when `move` is the
    // animation under way, the one of the next tile level on its way.
    void prepare(const MapViewport& viewport, const std::optional<CameraMove>& move);
    // A tile came: what is drawn ahead is drawn again with it.
    void tileCame();
    // The zoom rests where no picture was drawn ahead: none is wanted.
    void stopResting();
    // The animation ended: no level on its way is wanted any more.
    void endAnimation() { mNextLevel.active = false; }
    // Lets the memory go of the pictures no longer wanted.
    void releaseSpare();

    // Finishes the resting picture and swaps it into `picture`; false when it is not for this
    // viewport.
    bool takeResting(const MapViewport& viewport, TilePicture& picture);
    // Finishes a picture that can stand in for this viewport and swaps it into `picture`.
    bool takeStandIn(const MapViewport& viewport, TilePicture& picture);
    // The resting picture, and the next level's when one is wanted, are drawn in full.
    [[nodiscard]] bool isReady() const;

    // Where the move shows the next tile level on its way with the most of the world in view;
    // empty when no level lies between the current one and the target's.
    [[nodiscard]] static std::optional<Camera> nextLevelCamera(const Camera& now,
                                                               const CameraMove& move);

private:
    // A picture drawn band by band: rows above `rowsDone` are done.
    struct Prepared {
        TilePicture picture;
        int rowsDone = 0;
        bool active = false;
        bool withStandIns = false;  // for a level whose tiles all fade in when it shows
    };

    void start(Prepared& prepared, const MapViewport& viewport, int afterMs, bool withStandIns);
    void drawBand();
    [[nodiscard]] bool isCurrent(const Prepared& prepared) const;
    void take(Prepared& prepared, TilePicture& picture);

    TileDrawing& mDrawing;
    Prepared mResting;
    Prepared mNextLevel;
    QTimer mTimer;
};

}  // namespace mapview
