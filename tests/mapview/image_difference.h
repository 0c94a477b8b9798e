#pragma once

// How two images of one size differ, for tests that compare drawings.

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace mapview::testing {

struct ImageDifference {
    int largest = 0;  // of one colour channel
    int pixels = 0;   // that differ at all
};

inline ImageDifference difference(const QImage& a, const QImage& b) {
    ImageDifference result;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            result.largest = std::max(result.largest, d);
            result.pixels += d > 0 ? 1 : 0;
        }
    }
    return result;
}

}  // namespace mapview::testing
