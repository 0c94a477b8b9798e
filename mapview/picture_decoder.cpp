#include "mapview/picture_decoder.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>

namespace mapview {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

// Markers that stand alone, without a length: a stuffed zero byte inside the scan data, the
// restart markers, and TEM.
bool standsAlone(unsigned char marker) {
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

int jpegScanCount(QByteArrayView bytes, int stopAt) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != kMarker || data[1] != kStartOfImage)
        return 0;
    int scans = 0;
    qsizetype at = 2;
    while (at + 1 < size && scans < stopAt) {
        // Scan data and fill bytes run up to the next marker.
        if (data[at] != kMarker || data[at + 1] == kMarker || standsAlone(data[at + 1])) {
            ++at;
            continue;
        }
        const unsigned char marker = data[at + 1];
        if (marker == kEndOfImage || at + 3 >= size)
            break;
        if (marker == kStartOfScan)
            ++scans;
        // A segment's length counts its two length bytes.
        const int length = (data[at + 2] << 8) | data[at + 3];
        at += 2 + std::max(length, 2);
    }
    return scans;
}

QImage decodePicture(const QByteArray& bytes, const PictureLimits& limits) {
    if (jpegScanCount(bytes, limits.maxJpegScans + 1) > limits.maxJpegScans)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Its size from the header alone: a picture too large is never decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > limits.maxSidePixels ||
        size.height() > limits.maxSidePixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

PictureDecoder::PictureDecoder(QObject* parent) : QObject(parent) {
    // One picture of many scans must not take every processor from the program.
    mPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 2));
}

PictureDecoder::~PictureDecoder() {
    mPool.clear();
    mPool.waitForDone();
}

void PictureDecoder::decode(QByteArray bytes, Decode how, QObject* context,
                            std::function<void(const QImage&)> done) {
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    // The watcher goes with its context, or once it has delivered.
    auto* watcher = new QFutureWatcher<QImage>(context);
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    connect(watcher, &QObject::destroyed, [wanted] { wanted->store(false); });
    connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QFuture<QImage> future = watcher->future();
        done(future.resultCount() > 0 ? future.result() : QImage());
    });
    watcher->setFuture(promise->future());
    // A promise dropped with its queued job finishes without a result.
    mPool.start([promise, wanted, bytes = std::move(bytes), how = std::move(how)] {
        if (wanted->load())
            promise->addResult(how(bytes));
        promise->finish();
    });
}

}  // namespace mapview
