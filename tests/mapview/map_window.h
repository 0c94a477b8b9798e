#pragma once

// The map in a window as the application has it: under a bar 56 px high and, when asked, beside
// a strip on its left, so that what the map draws is checked where the map lies in its window
// (a painter on a widget maps through the widget's place in the window; a bare image has none).

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <string>

namespace mapview::testing {

// The part of a picture of the whole window where `map` lies, in device pixels.
inline QImage mapArea(const QImage& all, const QWidget& map, qreal pixelRatio) {
    const QRectF place(QPointF(map.mapTo(map.window(), QPoint(0, 0))) * pixelRatio,
                       QSizeF(map.size()) * pixelRatio);
    QImage area = all.copy(place.toRect()).convertToFormat(QImage::Format_ARGB32);
    area.setDevicePixelRatio(pixelRatio);
    return area;
}

// What the window shows of `map` once the map has repainted: the pixels of the window's
// backing store, at the screen's pixel ratio.
inline QImage shownInWindow(QWidget& map) {
    map.repaint();
    QWidget* window = map.window();
    const QImage all = window->screen()->grabWindow(window->winId()).toImage();
    return mapArea(all, map, window->devicePixelRatioF());
}

class MapWindow {
public:
    static constexpr int kBarHeight = 56;  // the application's app bar
    static constexpr QPoint kUnderTheBar{0, kBarHeight};

    // Puts `map` into the window at `offset` with `mapSize` and shows the window. The map is
    // given back (without a parent) when the window goes.
    MapWindow(QWidget& map, QSize mapSize, QPoint offset = kUnderTheBar) : mMap(&map) {
        const QSize whole(offset.x() + mapSize.width(), offset.y() + mapSize.height());
        const auto strip = [&](QRect place) {
            auto* widget = new QWidget(&mWindow);
            widget->setAutoFillBackground(true);
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, QColor(0x21, 0x96, 0xF3));
            widget->setPalette(palette);
            widget->setGeometry(place);
        };
        if (offset.y() > 0)
            strip(QRect(0, 0, whole.width(), offset.y()));
        if (offset.x() > 0)
            strip(QRect(0, offset.y(), offset.x(), mapSize.height()));
        map.setParent(&mWindow);
        map.setGeometry(QRect(offset, mapSize));
        map.show();
        mWindow.resize(whole);
        mWindow.show();
        exposed = QTest::qWaitForWindowExposed(&mWindow);
    }
    ~MapWindow() {
        if (mMap) {
            mMap->hide();
            mMap->setParent(nullptr);
        }
    }
    MapWindow(const MapWindow&) = delete;
    MapWindow& operator=(const MapWindow&) = delete;

    [[nodiscard]] QWidget& window() { return mWindow; }

    // What the window shows of the map once the map has repainted.
    [[nodiscard]] QImage shown() { return shownInWindow(*mMap); }

    // The whole window drawn anew into an image of `pixelRatio`, as a grab of the window at that
    // ratio draws it.
    [[nodiscard]] QImage rendered(qreal pixelRatio) {
        QImage all((QSizeF(mWindow.size()) * pixelRatio).toSize(),
                   QImage::Format_ARGB32_Premultiplied);
        all.fill(Qt::black);
        all.setDevicePixelRatio(pixelRatio);
        mWindow.render(&all);
        return mapArea(all, *mMap, pixelRatio);
    }

    // Shown on screen (a ratio of 0), or drawn anew at a ratio.
    [[nodiscard]] QImage picture(qreal pixelRatio) {
        return pixelRatio > 0 ? rendered(pixelRatio) : shown();
    }

    bool exposed = false;

private:
    QWidget mWindow;
    QPointer<QWidget> mMap;  // the test may let it go first
};

// How a window's map is looked at, for the names of test cases.
inline std::string pictureName(qreal pixelRatio) {
    return pixelRatio > 0 ? "rendered_at_ratio" + std::to_string(int(pixelRatio)) : "shown";
}

}  // namespace mapview::testing
