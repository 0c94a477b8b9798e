#pragma once

// The raster tile layer: which tiles the view needs and in what order, how long a request or
// a failure is kept, and painting with stand-ins from other levels and a fade-in.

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
    // shows it.
    static constexpr int kPrepareBandRows = 64;
    // It starts once the zoom has stood this long (at once for an animation's known end), so
    // that a zoom still under way is not drawn ahead at every step.
    static constexpr int kPrepareAfterMs = 30;

    TileLayer(QNetworkAccessManager* network, const QString& serverUrl,
              const QString& diskCacheDirectory, QObject* parent = nullptr);

    // Requests what the view needs, centre first, and aborts what it no longer needs. `resting`
    // is where the camera comes to rest, when that is known (an animation's target): the
    // picture for it is drawn ahead.
    void update(const MapViewport& viewport, std::optional<Camera> resting = std::nullopt);
    void paint(QPainter& painter, const MapViewport& viewport);

    [[nodiscard]] TileCache& memoryCache() { return mCache; }
    [[nodiscard]] bool isFading() const;
    [[nodiscard]] bool hasFailed(TileId id) const { return mFailed.contains(id); }
    [[nodiscard]] bool isLoading(TileId id) const { return mLoader.isLoading(id); }

    // The zoom stops changing now (an animation ended), not after the settle time.
    void settleZoom();
    void setZoomSettleMs(int ms) { mZoomSettle.setInterval(ms); }
    void setFadeInMs(qint64 ms) { mFadeInMs = ms; }
    [[nodiscard]] bool isZoomChanging() const { return mZoomChanging; }
    // How often the tiles were drawn into the picture, as opposed to the picture being reused.
    [[nodiscard]] quint64 pictureDraws() const { return mPictureDraws; }
    // The picture for the current camera is drawn in full ahead of the frame that needs it.
    [[nodiscard]] bool isPictureReady() const;

signals:
    // A tile arrived or is still fading in.
    void repaintNeeded();

private:
    void tileLoaded(TileId id, const QImage& image);
    [[nodiscard]] double opacity(TileId id);
    void paintStandIns(QPainter& painter, TileId tile);
    // Draws the tiles that reach into `area` (screen pixels); true while some of them are still
    // fading in.
    bool paintTiles(QPainter& painter, const MapViewport& viewport, const QRectF& area);
    [[nodiscard]] bool pictureIsCurrent(const MapViewport& viewport) const;
    [[nodiscard]] bool pictureFits(const MapViewport& viewport) const;
    // Maps the picture onto the viewport; empty when it would not cover the whole view.
    [[nodiscard]] std::optional<QTransform> pictureStandIn(const MapViewport& viewport) const;

    struct Picture {
        QImage image;
        Camera camera;        // at the middle of the image
        QPointF centreWorld;  // the camera's centre
        quint64 cacheGeneration = 0;
        size_t failedCount = 0;
    };
    // A picture drawn band by band: rows above `rowsDone` are done.
    struct Prepared {
        Picture picture;
        int rowsDone = 0;
        bool active = false;
    };

    // The picture's size for this viewport.
    [[nodiscard]] static QSize pictureSize(const MapViewport& viewport);
    // Starts a picture over: allocated at its size, its camera and what it is drawn from noted.
    void beginPicture(Picture& picture, const MapViewport& viewport) const;
    // Draws the rows [top, bottom) of the picture; true when a tile in them is fading in.
    bool drawRows(Picture& picture, int top, int bottom);
    void startPreparing(const MapViewport& viewport, int afterMs);
    void prepareBand();
    [[nodiscard]] bool preparedIsCurrent() const;
    // The prepared picture, finished, as the picture; false when it is not for this viewport.
    bool takePrepared(const MapViewport& viewport);

    TileLoader mLoader;
    TileCache mCache;
    QElapsedTimer mClock;
    std::unordered_map<TileId, qint64, TileIdHash> mFadeStartMs;
    std::unordered_set<TileId, TileIdHash> mFailed;
    // The keep area of the last update: a tile from memory that comes back into view from
    // outside it fades in again, as one from the network does.
    std::unordered_set<TileId, TileIdHash> mKept;
    qint64 mFadeInMs = kFadeInMs;
    Picture mPicture;
    Prepared mPrepared;
    QTimer mPrepareTimer;
    quint64 mPictureDraws = 0;
    std::optional<double> mLastZoom;
    bool mZoomChanging = false;
    QTimer mZoomSettle;
};

}  // namespace mapview
