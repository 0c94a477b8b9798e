/*
 * Loads one camera picture in stages: waiting until first shown, then a cache lookup, then an HTTP
 * fetch whose progress callback sets mFraction, then a decode on a shared background decoder,
 * ending in loaded or failed. mState changes only in setState, which redoes layout and painting
 * and emits stateChanged. A 16 ms timer turns the spinner while the fetch or decode runs and is
 * killed when either ends. sizeHint and heightForWidth give the indicator's size, the picture's
 * size or zero, by state.
 */
#include "app/ui/camera_picture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

#include "app/ui/picture_cache.h"
#include "mapview/picture_decoder.h"
#include "net/http_get.h"
#include "net/run_settings.h"

namespace {
constexpr int kIndicatorSize = 36;
constexpr int kIndicatorStroke = 4;
const QColor kIndicatorColor(0xFF2196F3);
// As for the feed: a picture that stops arriving fails.
constexpr std::chrono::seconds kSilence{60};

// Pictures are decoded off the GUI thread, as tiles are; what is still queued when the program
// quits is dropped.
mapview::PictureDecoder& pictureDecoder() {
    // QPointer empties itself if the decoder is destroyed, so a later call makes a new one instead
    // of using a dangling pointer.
    static QPointer<mapview::PictureDecoder> shared;
    if (!shared) {
        QCoreApplication* application = QCoreApplication::instance();
        shared = new mapview::PictureDecoder(application);  // owned by the application
        QObject::connect(application, &QCoreApplication::aboutToQuit, shared,
                         &mapview::PictureDecoder::dropQueued);
    }
    return *shared;
}
}  // namespace

CameraPicture::CameraPicture(QString address, QWidget* parent)
    : QWidget(parent), mAddress(std::move(address)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize CameraPicture::sizeHint() const {
    if (mState == State::loaded)
        return mPicture.size();
    if (mState == State::failed)
        return {0, 0};
    return {kIndicatorSize, kIndicatorSize};
}

int CameraPicture::heightForWidth(int width) const {
    // A zero-width picture would divide by zero below, so it falls back to the state's hint.
    if (mState != State::loaded || mPicture.width() == 0)
        return sizeHint().height();
    // Scaled down to the width available, never up.
    if (width >= mPicture.width())
        return mPicture.height();
    // A 1280x720 picture in 640 of width gives 720 * 640 / 1280 = 360; integer division rounds
    // down.
    return mPicture.height() * width / mPicture.width();
}

void CameraPicture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts loading; later shows find another state and fetch nothing.
    if (mState == State::waiting)
        startLoading();
}

void CameraPicture::startLoading() {
    // A picture already cached for this address skips the fetch and the spinner.
    if (auto cached = PictureCache::shared().find(mAddress)) {
        mPicture = *cached;
        setState(State::loaded);
        return;
    }
    // Qt collapses "." and ".." segments, even encoded, so such an id would fetch another path;
    // an empty id would fetch the folder itself.
    const QString lastSegment = mAddress.section('/', -1);
    // True also for an empty segment (0 dots, size 0): "..", "." and an address ending in "/" all
    // fail before any request.
    if (lastSegment.count('.') == lastSegment.size()) {
        setState(State::failed);
        return;
    }
    setState(State::loading);
    // The id is kept so timerEvent can ignore other timers and the outcome can kill this one.
    mSpinTimer = startTimer(16);
    net::getBytes(
        QUrl(mAddress, QUrl::StrictMode), {}, this,
        [this](qint64 received, std::optional<qint64> total) {
            // An unknown or zero total clears the fraction, going back to the spinning arc; clamp
            // holds a body longer than announced at a full circle.
            if (total && *total > 0) {
                mFraction = std::clamp(double(received) / double(*total), 0.0, 1.0);
            } else {
                mFraction.reset();
            }
            update();
        },
        [this](const net::BytesAnswer& answer) {
            // A transport error or any status but 200 fails without decoding the body.
            if (!answer.ok() || answer.statusCode != 200) {
                pictureFailed();
                return;
            }
            // The first function does the decoding and gets only the body; the second gets its
            // result, where a null image counts as failure.
            pictureDecoder().decode(
                answer.body,
                [](const QByteArray& body) { return mapview::decodePicture(body, {}); }, this,
                [this](const QImage& picture) {
                    if (picture.isNull()) {
                        pictureFailed();
                        return;
                    }
                    killTimer(mSpinTimer);
                    mSpinTimer = 0;
                    mPicture = picture;
                    // Only decoded pictures are cached, so after a failure the next widget with
                    // this address fetches again.
                    PictureCache::shared().insert(mAddress, mPicture);
                    setState(State::loaded);
                });
        },
        {.transferTimeout = kSilence,
         .deadline = net::runSettings().pictureDeadline,
         .maxBytes = net::runSettings().maxPictureBytes,
         .followHttpsRedirects = true});
}

void CameraPicture::pictureFailed() {
    killTimer(mSpinTimer);
    mSpinTimer = 0;
    setState(State::failed);
}

void CameraPicture::setState(State state) {
    mState = state;
    // updateGeometry makes the layout ask sizeHint and heightForWidth again, since both depend on
    // the state.
    updateGeometry();
    update();
    emit stateChanged(state);
}

void CameraPicture::timerEvent(QTimerEvent* event) {
    if (event->timerId() != mSpinTimer)
        return;
    mSpinAngle = (mSpinAngle + 6) % 360;
    // With a known fraction the progress callback repaints; ticks then only advance the angle.
    if (!mFraction)
        update();
}

void CameraPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (mState == State::loaded) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Width is capped at the picture's own and height comes from heightForWidth: 1280x720 in a
        // 1600-wide widget draws 1280x720 at x = (1600 - 1280) / 2 = 160.
        const QSize target = mPicture.size().scaled(std::min(width(), mPicture.width()),
                                                    heightForWidth(width()), Qt::KeepAspectRatio);
        // In the middle of a place wider than the picture.
        painter.drawImage(QRect(QPoint((width() - target.width()) / 2, 0), target), mPicture);
        return;
    }
    // A failed picture paints nothing and leaves empty space.
    if (mState != State::loading && mState != State::waiting)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by the stroke width inside a kIndicatorSize square centred in the widget: 36 - 2 * 4
    // gives a 28-pixel circle.
    const QRectF circle(width() / 2.0 - kIndicatorSize / 2.0 + kIndicatorStroke,
                        height() / 2.0 - kIndicatorSize / 2.0 + kIndicatorStroke,
                        kIndicatorSize - 2.0 * kIndicatorStroke,
                        kIndicatorSize - 2.0 * kIndicatorStroke);
    painter.setPen(QPen(kIndicatorColor, kIndicatorStroke, Qt::SolidLine, Qt::FlatCap));
    // The negative span runs clockwise from 12 o'clock: a fraction of 0.25 sweeps -1440
    // sixteenths, a quarter circle.
    if (mFraction) {
        // Qt's angles are sixteenths of a degree, counter-clockwise from 3 o'clock.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(*mFraction * 360 * 16));
    } else {
        // A fixed 270-degree arc whose start moves clockwise by 6 degrees a tick, one turn in 60
        // ticks.
        painter.drawArc(circle, -mSpinAngle * 16, 270 * 16);
    }
}
