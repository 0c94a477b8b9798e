#pragma once

// The slippy-map widget: background, the tile layer and the layers over it, the gestures, and
// the reports of taps and of the first layout. The work is done by the parts it holds.

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "mapview/camera.h"
#include "mapview/gestures/keyboard_pan.h"
#include "mapview/gestures/pointer_gestures.h"
#include "mapview/gestures/wheel_zoom.h"
#include "mapview/lat_lng.h"
#include "mapview/map_controller.h"
#include "mapview/map_layer.h"
#include "mapview/tile_layer.h"

class QNetworkAccessManager;
class QTouchEvent;

namespace mapview {

class MapView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapView)

public:
    static constexpr QRgb kBackground = TileLayer::kBackground;
    // Drawn around the view while the keyboard has brought the focus to it.
    static constexpr QRgb kFocusFrameColor = 0xFF1565C0;
    static constexpr int kFocusFrameWidth = 3;

    struct Options {
        // Tiles are fetched from this address + "/{z}/{x}/{y}.png".
        QString tileServerUrl;
        // Empty: under the user's cache folder.
        QString diskCacheDirectory;
        Camera initialCamera;
    };

    // The network is the application's (TLS settings, extra CAs); the view only uses it.
    MapView(QNetworkAccessManager* network, const Options& options, QWidget* parent = nullptr);
    ~MapView() override;

    [[nodiscard]] MapController& controller() { return mController; }
    [[nodiscard]] TileLayer& tileLayer() { return mTiles; }
    [[nodiscard]] PointerGestures& pointerGestures() { return mPointer; }

    // Drawn over the tiles in this order, bottom first; the view does not own them.
    void setLayers(const QList<MapLayer*>& layers);
    [[nodiscard]] QList<MapLayer*> layers() const;

    // The whole map at the view's current size; paintEvent and offscreen renders use it.
    void paintMap(QPainter& painter);

signals:
    void tapped(mapview::LatLng position);
    // Once, after the view first has a size.
    void mapReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void cameraChanged();
    void scheduleRepaint();
    bool touchEvent(QTouchEvent* event);
    bool offerTapToLayers(QPointF screen);

    MapController mController;
    TileLayer mTiles;
    PointerGestures mPointer;
    WheelZoom mWheel;
    KeyboardPan mKeyboard;
    QList<QPointer<MapLayer>> mLayers;
    QTimer mRepaintTimer;
    bool mReadyReported = false;
    bool mFocusFromKeyboard = false;  // the focus frame shows
};

}  // namespace mapview
