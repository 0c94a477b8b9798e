#pragma once

// Decoding of pictures that come from servers, away from the GUI thread. A picture is refused
// before it is decoded when its header says it is too large, or when it is a JPEG of more scans
// than any real picture has: each scan is another pass over the whole picture, so a few megabytes
// of repeated scans keep a decoder busy for minutes.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <functional>

namespace mapview {

struct PictureLimits {
    int maxSidePixels = 8192;
    // Real progressive JPEGs have about ten.
    int maxJpegScans = 100;
};

// The start-of-scan markers of a JPEG, counted up to `stopAt`; 0 for what is not a JPEG.
[[nodiscard]] int jpegScanCount(QByteArrayView bytes, int stopAt);

// The picture, or a null image when it is refused or cannot be decoded.
[[nodiscard]] QImage decodePicture(const QByteArray& bytes, const PictureLimits& limits);

class PictureDecoder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureDecoder)

public:
    // What a worker makes of the bytes.
    using Decode = std::function<QImage(const QByteArray&)>;

    explicit PictureDecoder(QObject* parent = nullptr);
    // Drops what is still queued and waits only for the decodes under way.
    ~PictureDecoder() override;

    // Decodes on a worker thread and hands the picture (null on failure) to `done` on the
    // context's thread. Once the context is gone, its picture is not decoded if it has not
    // started, and `done` is not called.
    void decode(QByteArray bytes, Decode how, QObject* context,
                std::function<void(const QImage&)> done);
    void dropQueued() { mPool.clear(); }

private:
    QThreadPool mPool;
};

}  // namespace mapview
