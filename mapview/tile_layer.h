#pragma once

// The raster tile layer: which tiles the view needs and in what order, how long a request or
// a failure is kept, and painting with stand-ins from other levels and a fade-in. Its members
// are in tile_layer.cpp, and in tile_layer_ahead.cpp for the pictures drawn ahead.

#include <QElapsedTimer>
#include <QObject>
#include <QRgb>
#include <QTimer>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "mapview/camera.h"
#include "mapview/tile_cache.h"
#include "mapview/tile_id.h"
#include "mapview/tile_loader.h"
#include "mapview/tile_picture.h"

class QPainter;

namespace mapview {

class TileLayer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileLayer)

public:
    static constexpr QRgb kBackground = 0xFFE0E0E0;  // where no tile is drawn
    static constexpr int kPanBufferTiles = 1;        // loaded beyond the visible area
    static constexpr int kKeepBufferTiles = 2;       // requests and failures kept while panning
    static constexpr int kParentLevels = 5;          // stand-ins looked for above a missing tile
    static constexpr int kChildLevels = 2;           // and below it
    static constexpr qint64 kFadeInMs = 100;
    // The tiles are drawn once into a picture this much larger than the view on every side;
    // a pan within it only moves the picture.
    static constexpr int kPictureMarginPx = 128;
    // While the zoom changes, the last complete picture is drawn scaled and turned to the
    // camera; the tiles are drawn again once the zoom has stood still this long, at the end of
    // an animation, or when the tile level changes.
    static constexpr int kZoomSettleMs = 150;
    // Meanwhile the picture for the camera where the zoom stands is drawn in bands of this many
    // rows while the event loop is idle, so that the frame where the zoom comes to rest only
    // shows it. An animation's pictures of the levels it passes are drawn ahead the same way.
    static constexpr int kPrepareBandRows = 64;
    // It starts once the zoom has stood this long (at once for an animation's known end), so
    // that a zoom still under way is not drawn ahead at every step.
    static constexpr int kPrepareAfterMs = 30;
    // Tiles that come are drawn into the picture where they show; beyond this many before a
    // frame, the picture is drawn anew.
    static constexpr size_t kMaxArrivals = 16;
    // The memory of pictures drawn ahead and of fades is let go once the map has stood still
    // this long.
    static constexpr int kReleaseSpareMs = 2000;

    TileLayer(QNetworkAccessManager* network, const QString& serverUrl,
              const QString& diskCacheDirectory, QObject* parent = nullptr);

    // Requests what the view needs, centre first, and aborts what it no longer needs. `move` is
    // the animation that moves the camera, if one does: the pictures for its target and for
    // the tile levels on its way are drawn ahead.
    void update(const MapViewport& viewport, std::optional<CameraMove> move = std::nullopt);
    void paint(QPainter& painter, const MapViewport& viewport);

    [[nodiscard]] TileCache& memoryCache() { return mCache; }
    [[nodiscard]] bool isFading() const;
    [[nodiscard]] bool hasFailed(TileId id) const { return mFailed.contains(id); }
    [[nodiscard]] bool isLoading(TileId id) const { return mLoader.isLoading(id); }

    // A tile comes in, from the network or as if from it: it is kept in memory and fades in.
    void addTile(TileId id, const QImage& image);

    // The zoom stops changing now (an animation ended), not after the settle time.
    void settleZoom();
    void setZoomSettleMs(int ms) { mZoomSettle.setInterval(ms); }
    void setFadeInMs(qint64 ms) { mFadeInMs = ms; }
    [[nodiscard]] bool isZoomChanging() const { return mZoomChanging; }
    // How often the tiles were drawn into the picture, as opposed to the picture being reused.
    [[nodiscard]] quint64 pictureDraws() const { return mPictureDraws; }
    // How many frames drew tiles themselves, rather than showing a picture drawn before or
    // ahead.
    [[nodiscard]] quint64 framesDrawingTiles() const { return mFramesDrawingTiles; }
    // The picture for the current camera, and an animation's picture of the next level on its
    // way, are drawn in full ahead of the frames that need them.
    [[nodiscard]] bool isPictureReady() const;

signals:
    // A tile arrived or is still fading in.
    void repaintNeeded();

private:
    // A picture drawn band by band: rows above `rowsDone` are done.
    struct Prepared {
        TilePicture picture;
        int rowsDone = 0;
        bool active = false;
        bool withStandIns = false;  // for a level whose tiles all fade in when it shows
    };

    void paintPicture(QPainter& painter, const MapViewport& viewport);
    // Draws the tiles that came since the picture was drawn into it, where they show.
    void drawArrivals(TilePicture& picture);
    void releaseSpare();
    [[nodiscard]] double opacity(TileId id);
    void paintStandIns(QPainter& painter, TileId tile);
    enum class Drawn { Tiles, StandIns };
    // Draws the tiles that reach into `area` of the picture at full opacity (stand-ins where one
    // is missing), or the stand-ins of every one of them.
    void paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area,
                    Drawn drawn);
    // Blends the picture's tiles that fade in over their stand-ins, where they reach into
    // `visible` (picture pixels): in the picture's `shown`, or straight into `frame` (its pixel
    // `at` the picture's top-left) after the picture was copied there; true while some fade in.
    bool blendFades(TilePicture& picture, const QRectF& visible, QPainter* frame = nullptr,
                    QPoint at = {});
    // Puts the picture on screen: copied at whole pixels, or turned and scaled.
    void show(QPainter& painter, const MapViewport& viewport, std::optional<QTransform> standIn);
    [[nodiscard]] bool isCurrent(const TilePicture& picture) const;
    [[nodiscard]] bool pictureFits(const MapViewport& viewport) const;
    // Maps the picture onto the viewport; empty when it is of another tile level or would not
    // cover the whole view.
    [[nodiscard]] static std::optional<QTransform> standInTransform(const TilePicture& picture,
                                                                    const MapViewport& viewport);

    // The picture's size for this viewport.
    [[nodiscard]] static QSize pictureSize(const MapViewport& viewport);
    // Starts a picture over: allocated at its size, its camera and what it is drawn from noted.
    void beginPicture(TilePicture& picture, const MapViewport& viewport, bool withStandIns) const;
    // Draws the rows [top, bottom) of the picture (and of its stand-ins).
    void drawRows(TilePicture& picture, int top, int bottom, bool withStandIns);
    void startPreparing(Prepared& prepared, const MapViewport& viewport, int afterMs,
                        bool withStandIns);
    void prepareBand();
    [[nodiscard]] bool isCurrent(const Prepared& prepared) const;
    // Finishes the prepared picture and makes it the picture.
    void take(Prepared& prepared);
    // The resting picture as the picture; false when it is not for this viewport.
    bool takePrepared(const MapViewport& viewport);
    // A picture drawn ahead that can stand in for this viewport as the picture.
    bool takeStandIn(const MapViewport& viewport);
    // Where the move shows the next tile level on its way with the most of the world in view;
    // empty when no level lies between the current one and the target's.
    [[nodiscard]] static std::optional<Camera> nextLevelCamera(const Camera& now,
                                                               const CameraMove& move);

    TileLoader mLoader;
    TileCache mCache;
    QElapsedTimer mClock;
    std::unordered_map<TileId, qint64, TileIdHash> mFadeStartMs;
    std::unordered_set<TileId, TileIdHash> mFailed;
    // The keep area of the last update: a tile from memory that comes back into view from
    // outside it fades in again, as one from the network does.
    std::unordered_set<TileId, TileIdHash> mKept;
    qint64 mFadeInMs = kFadeInMs;
    TilePicture mPicture;
    Prepared mResting;
    Prepared mAhead;
    QTimer mPrepareTimer;
    quint64 mPictureDraws = 0;
    quint64 mTileDraws = 0;  // bands and stand-ins drawn, in frames or ahead
    quint64 mFramesDrawingTiles = 0;
    std::optional<double> mLastZoom;
    bool mZoomChanging = false;
    QTimer mZoomSettle;
    QTimer mReleaseSpare;
};

}  // namespace mapview
