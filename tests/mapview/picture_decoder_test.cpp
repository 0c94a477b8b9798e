// Pictures from servers are decoded off the GUI thread, and refused unread when decoding them
// would take a decoder's time or memory beyond any real picture.

#include "mapview/picture_decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "tests/support/jpeg_pictures.h"

namespace mapview {
namespace {

// jpegScanCount gives 0 for anything it cannot read as a JPEG, including empty or cut-short input,
// and stops counting at stopAt: the picture counted as 510 scans with a limit of 1000 reads as 101
// with a limit of 101.
TEST(PictureDecoder, CountsTheScansOfAJpeg) {
    const QByteArray progressive = testing::jpegOf({64, 48}, true);
    const struct {
        const char* what;
        QByteArray bytes;
        int stopAt;
        int scans;
    } cases[] = {
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1A\n", 8), 100, 0},
        {"empty", QByteArray(), 100, 0},
        {"baseline", testing::jpegOf({64, 48}, false), 100, 1},
        {"many scans", testing::jpegOfManyScans({64, 48}, 500), 1000, 500 + 10},
        {"many scans, counted up to a limit", testing::jpegOfManyScans({64, 48}, 500), 101, 101},
        {"cut inside a segment's length", progressive.left(3), 100, 0},
    };
    for (const auto& [what, bytes, stopAt, scans] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(jpegScanCount(bytes, stopAt), scans);
    }
    // Qt writes the usual ten scans of a progressive picture of three colours.
    EXPECT_GT(jpegScanCount(progressive, 100), 1);
    EXPECT_LE(jpegScanCount(progressive, 100), 20);
}

// A refused picture comes back null and is compared as an empty size. Default limits pass both
// kinds of 640 by 480 picture but not one of 2,000 scans, and a side limit of 512 refuses a
// picture 640 wide.
TEST(PictureDecoder, RealPicturesDecodeAndHostileOnesAreRefused) {
    const struct {
        const char* what;
        QByteArray bytes;
        PictureLimits limits;
        QSize size;  // empty: refused
    } cases[] = {
        {"baseline JPEG", testing::jpegOf({640, 480}, false), {}, {640, 480}},
        {"progressive JPEG", testing::jpegOf({640, 480}, true), {}, {640, 480}},
        {"JPEG of 2,000 scans", testing::jpegOfManyScans({640, 480}, 2000), {}, {}},
        {"wider than allowed", testing::jpegOf({640, 480}, false), {.maxSidePixels = 512}, {}},
        {"not a picture", QByteArray("<html></html>"), {}, {}},
    };
    for (const auto& [what, bytes, limits, size] : cases) {
        SCOPED_TRACE(what);
        const QImage picture = decodePicture(bytes, limits);
        EXPECT_EQ(picture.isNull() ? QSize() : picture.size(), size);
    }
}

TEST(PictureDecoder, DecodesOffTheCallersThreadAndDeliversOnIt) {
    PictureDecoder decoder;
    QObject context;
    // Atomic, because the worker thread writes it while the test thread reads it.
    std::atomic<QThread*> decodedOn = nullptr;
    QThread* deliveredOn = nullptr;
    QImage delivered;
    // The first function runs on another thread, and its image is handed to the second function on
    // the context's thread, here the test's own.
    decoder.decode(
        testing::jpegOf({64, 48}, false),
        [&](const QByteArray& bytes) {
            decodedOn = QThread::currentThread();
            return decodePicture(bytes, {});
        },
        &context,
        [&](const QImage& picture) {
            deliveredOn = QThread::currentThread();
            delivered = picture;
        });
    // qWaitFor spins the event loop, which is how the delivery reaches this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredOn != nullptr; }, 60000));
    EXPECT_NE(decodedOn.load(), QThread::currentThread());
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(delivered.size(), QSize(64, 48));
}

TEST(PictureDecoder, WhatIsQueuedForAContextThatWentIsNotDecoded) {
    PictureDecoder decoder;
    // The first decode holds every worker until the test lets it go.
    std::atomic<bool> release = false;
    std::atomic<int> decoded = 0;
    QObject keeper;
    // Two blocking jobs; the test counts on two being enough to occupy every worker, so that the
    // twenty below stay queued.
    const int workers = 2;
    for (int i = 0; i < workers; ++i) {
        decoder.decode(
            QByteArray(),
            [&](const QByteArray&) {
                while (!release)
                    QThread::yieldCurrentThread();
                return QImage();
            },
            &keeper, [](const QImage&) {});
    }
    int delivered = 0;
    {
        // Destroyed at the end of this block while its twenty jobs still wait behind the blocked
        // ones.
        auto gone = std::make_unique<QObject>();
        for (int i = 0; i < 20; ++i) {
            decoder.decode(
                QByteArray(),
                [&](const QByteArray&) {
                    ++decoded;
                    return QImage();
                },
                gone.get(), [&](const QImage&) { ++delivered; });
        }
    }
    // Lets the blocking jobs return; the queued jobs whose context is gone must then be skipped,
    // neither run nor delivered.
    release = true;
    QObject last;
    bool lastDone = false;
    // Its delivery is what the test waits for before counting the skipped jobs.
    decoder.decode(
        QByteArray(), [](const QByteArray&) { return QImage(); }, &last,
        [&](const QImage&) { lastDone = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastDone; }, 60000));
    EXPECT_EQ(decoded.load(), 0);
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace mapview
