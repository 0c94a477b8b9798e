/*
 * A widget that paints the tiles with the marker layers over them and turns mouse, wheel, key and
 * touch events into calls on the gesture objects, which move the camera through mController.
 * Camera and size changes return through cameraChanged, which updates the tiles and every layer;
 * repaint requests from tiles or layers are coalesced by a single-shot timer.
 */
#include "mapview/map_view.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

namespace mapview {

namespace {

// Repaints asked for while painting (fade-in) come at most once a frame.
constexpr int kFrameMs = 16;

}  // namespace

MapView::MapView(QNetworkAccessManager* network, const Options& options, QWidget* parent)
    : QWidget(parent),
      mController(options.initialCamera),
      mTiles(network, options.tileServerUrl, options.diskCacheDirectory),
      mPointer(mController),
      mWheel(mController),
      mKeyboard(mController) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Every paint starts by filling the whole viewport in paintMap, so Qt need not clear the
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    mRepaintTimer.setSingleShot(true);
    connect(&mRepaintTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&mController, &MapController::cameraChanged, this, &MapView::cameraChanged);
    connect(&mController, &MapController::viewportSizeChanged, this, &MapView::cameraChanged);
    connect(&mTiles, &TileLayer::repaintNeeded, this, &MapView::scheduleRepaint);
    // The end of a camera animation, run out or stopped, is passed on to the tiles.
    connect(&mController, &MapController::animationEnded, &mTiles, &TileLayer::settleZoom);
    connect(&mPointer, &PointerGestures::tapped, this, &MapView::tapped);
    // Layers see a tap before the map reports it through tapped.
    mPointer.takeTap = [this](QPointF screen) { return offerTapToLayers(screen); };
    mPointer.pressed = [this](QPointF screen) {
        const MapViewport viewport = mController.viewport();
        for (const auto& layer : mLayers) {
            if (layer)
                layer->pressed(screen, viewport);
        }
    };
}

MapView::~MapView() {
    // Clearing the list disconnects and detaches every layer while the view still exists.
    setLayers({});
}

void MapView::setLayers(const QList<MapLayer*>& layers) {
    for (const auto& layer : mLayers) {
        if (layer) {
            // Drops every connection from the layer to this view, including repaintRequested.
            layer->disconnect(this);
            layer->detached(*this);
        }
    }
    mLayers.clear();
    for (MapLayer* layer : layers) {
        mLayers.append(layer);
        connect(layer, &MapLayer::repaintRequested, this, &MapView::scheduleRepaint);
        layer->attached(*this);
        // A new layer gets the current viewport at once, so it can place its child widgets.
        layer->viewportChanged(mController.viewport());
    }
    update();
}

QList<MapLayer*> MapView::layers() const {
    QList<MapLayer*> layers;
    for (const auto& layer : mLayers) {
        // Entries that read as null are left out.
        if (layer)
            layers.append(layer);
    }
    return layers;
}

void MapView::cameraChanged() {
    const MapViewport viewport = mController.viewport();
    // Tiles are not updated while the view has no size; layers still hear of the change.
    if (!viewport.size().isEmpty())
        mTiles.update(viewport, mController.animation());
    for (const auto& layer : mLayers) {
        if (layer)
            layer->viewportChanged(viewport);
    }
    update();
}

void MapView::scheduleRepaint() {
    // A request while the timer runs is absorbed: any number of them within 16 ms give one update.
    if (!mRepaintTimer.isActive())
        mRepaintTimer.start(kFrameMs);
}

bool MapView::offerTapToLayers(QPointF screen) {
    const MapViewport viewport = mController.viewport();
    // Top layer first.
    for (auto it = mLayers.crbegin(); it != mLayers.crend(); ++it) {
        MapLayer* layer = *it;
        // Only a layer whose hitTest accepts is offered the tap; the first that takes it ends the
        // search.
        if (layer && layer->hitTest(screen, viewport) && layer->tap(screen, viewport))
            return true;
    }
    return false;
}

void MapView::paintMap(QPainter& painter) {
    const MapViewport viewport = mController.viewport();
    painter.fillRect(QRectF(QPointF(0, 0), viewport.size()), QColor::fromRgba(kBackground));
    mTiles.paint(painter, viewport);
    for (const auto& layer : mLayers) {
        if (layer)
            layer->paint(painter, viewport);
    }
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMap(painter);
    if (mFocusFromKeyboard && hasFocus()) {
        // Moving in by half the pen width keeps the whole stroke inside the widget.
        const double inset = kFocusFrameWidth / 2.0;
        painter.setPen(QPen(QColor::fromRgba(kFocusFrameColor), kFocusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

void MapView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A click or the window's activation brings no frame: only Tab shows where the keys go.
    const Qt::FocusReason reason = event->reason();
    mFocusFromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason;
    update();
}

void MapView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    mFocusFromKeyboard = false;
    update();
}

void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    mController.setViewportSize(size());
    // mapReady is sent once, on the first non-empty size, queued so it arrives after the resize
    // has been handled.
    if (!mReadyReported && !size().isEmpty()) {
        mReadyReported = true;
        QMetaObject::invokeMethod(this, &MapView::mapReady, Qt::QueuedConnection);
    }
}

void MapView::mousePressEvent(QMouseEvent* event) {
    // The right button, or Ctrl with the left, starts a rotation; the middle and other buttons
    // start nothing.
    const bool rotate =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if (rotate)
        mPointer.press(event->position(), PointerGestures::Press::Rotate);
    else if (event->button() == Qt::LeftButton)
        mPointer.press(event->position(), PointerGestures::Press::Primary);
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    // Moves with no button down (hover) are not gestures.
    if (event->buttons() != Qt::NoButton)
        mPointer.move(event->position());
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    mPointer.release(event->position());
}

void MapView::wheelEvent(QWheelEvent* event) {
    mWheel.wheel(event->position(), event->pixelDelta(), event->angleDelta());
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent* event) {
    if (!mKeyboard.key(event->key()))
        QWidget::keyPressEvent(event);
}

bool MapView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touchEvent(static_cast<QTouchEvent*>(event));
        default:
            return QWidget::event(event);
    }
}

bool MapView::touchEvent(QTouchEvent* event) {
    const auto& points = event->points();
    const bool ending = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
    if (points.size() >= 2 && !ending) {
        // A pinch begins at TouchBegin or when either of the first two points has just pressed, as
        // when a second finger lands during a one-finger drag; only the first two points count.
        if (event->type() == QEvent::TouchBegin || points[0].state() == QEventPoint::Pressed ||
            points[1].state() == QEventPoint::Pressed)
            mPointer.pinchBegin(points[0].position(), points[1].position());
        else
            mPointer.pinchUpdate(points[0].position(), points[1].position());
    } else if (points.size() == 1) {
        const QEventPoint& point = points.front();
        // One point drives the same press, move and release path as the mouse.
        if (point.state() == QEventPoint::Pressed)
            mPointer.press(point.position(), PointerGestures::Press::Primary);
        else if (point.state() == QEventPoint::Released || ending)
            mPointer.release(point.position());
        else
            mPointer.move(point.position());
    } else if (ending) {
        // Ending with any count of points but one ends the pinch.
        mPointer.pinchEnd();
    }
    // Accepting every touch event keeps the whole touch sequence coming to this widget.
    event->accept();
    return true;
}

}  // namespace mapview
