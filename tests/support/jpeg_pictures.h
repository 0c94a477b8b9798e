#pragma once

// JPEG pictures for the tests of picture decoding: real ones as Qt writes them, and one whose
// last scan is repeated, as a hostile server would send to keep a decoder busy.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace testing {

inline QByteArray jpegOf(QSize size, bool progressive) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x2E, 0x9D, 0x3A));
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xF5, 0xA3, 0x00));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return jpeg;
}

// A progressive JPEG with its last scan (header and data, up to the end-of-image marker)
// repeated until it has at least `scans` scans.
inline QByteArray jpegOfManyScans(QSize size, int scans) {
    const QByteArray jpeg = jpegOf(size, true);
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    QByteArray many = jpeg.left(end);
    for (int i = 0; i < scans; ++i)
        many += scan;
    return many + QByteArray("\xFF\xD9", 2);
}

}  // namespace testing
