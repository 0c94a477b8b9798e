#pragma once

// The raster tile layer: which tiles the view needs and in what order, how long a request or
// a failure is kept, and putting the picture of its tiles on screen. The picture is drawn by a
// `TileDrawing`, ahead of the frames by `TilePicturesAhead`; tiles fade in by `TileFades`.

#include <QObject>
#include <QTimer>
#include <optional>
#include <unordered_set>

#include "mapview/camera.h"
#include "mapview/tile_cache.h"
#include "mapview/tile_drawing.h"
#include "mapview/tile_fades.h"
#include "mapview/tile_id.h"
#include "mapview/tile_loader.h"
#include "mapview/tile_picture.h"
#include "mapview/tile_pictures_ahead.h"

class QPainter;

namespace mapview {

class TileLayer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileLayer)

public:
    static constexpr QRgb kBackground = TileDrawing::kBackground;
    static constexpr int kPanBufferTiles = 1;   // loaded beyond the visible area
    static constexpr int kKeepBufferTiles = 2;  // requests and failures kept while panning
    static constexpr qint64 kFadeInMs = TileFades::kDefaultLengthMs;
    static constexpr int kPictureMarginPx = TileDrawing::kPictureMarginPx;
    // While the zoom changes, the last complete picture is drawn scaled and turned to the
    // camera; the tiles are drawn again once the zoom has stood still this long, at the end of
    // an animation, or when the tile level changes. Meanwhile the picture for the camera where
    // the zoom stands, and an animation's pictures of the levels it passes, are drawn ahead.
    static constexpr int kZoomSettleMs = 150;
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
    [[nodiscard]] bool isFading() const { return mFades.isFading(); }
    [[nodiscard]] bool hasFailed(TileId id) const { return mFailed.contains(id); }
    [[nodiscard]] bool isLoading(TileId id) const { return mLoader.isLoading(id); }

    // A tile comes in, from the network or as if from it: it is kept in memory and fades in.
    void addTile(TileId id, const QImage& image);

    // The zoom stops changing now (an animation ended), not after the settle time.
    void settleZoom();
    void setZoomSettleMs(int ms) { mZoomSettle.setInterval(ms); }
    void setFadeInMs(qint64 ms) { mFades.setLengthMs(ms); }
    [[nodiscard]] bool isZoomChanging() const { return mZoomChanging; }
    // How often the tiles were drawn into the picture, as opposed to the picture being reused.
    [[nodiscard]] quint64 pictureDraws() const { return mPictureDraws; }
    // How many frames drew tiles themselves, rather than showing a picture drawn before or
    // ahead.
    [[nodiscard]] quint64 framesDrawingTiles() const { return mFramesDrawingTiles; }
    // The picture for the current camera, and an animation's picture of the next level on its
    // way, are drawn in full ahead of the frames that need them.
    [[nodiscard]] bool isPictureReady() const { return mAhead.isReady(); }

signals:
    // A tile arrived or is still fading in.
    void repaintNeeded();

private:
    void paintPicture(QPainter& painter, const MapViewport& viewport);
    void releaseSpare();
    // Blends the picture's fades (see `TileFades::blend`) and asks for the frames they need.
    void blendFades(const QRectF& visible, QPainter* frame = nullptr, QPoint at = {});
    // Puts the picture on screen: copied at whole pixels, or turned and scaled.
    void show(QPainter& painter, const MapViewport& viewport, std::optional<QTransform> standIn);
    [[nodiscard]] bool pictureFits(const MapViewport& viewport) const;

    TileLoader mLoader;
    TileCache mCache;
    TileSet mFailed;
    // The keep area of the last update: a tile from memory that comes back into view from
    // outside it fades in again, as one from the network does.
    TileSet mKept;
    TileDrawing mDrawing{mCache, mFailed};
    TileFades mFades;
    TilePicture mPicture;
    TilePicturesAhead mAhead{mDrawing};
    quint64 mPictureDraws = 0;
    quint64 mFramesDrawingTiles = 0;
    std::optional<double> mLastZoom;
    bool mZoomChanging = false;
    QTimer mZoomSettle;
    QTimer mReleaseSpare;
};

}  // namespace mapview
