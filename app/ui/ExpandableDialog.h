#pragma once

// A station's marker: a face that stands on the map and, when tapped, a modal dialog with the
// station's view. The face is data that a map layer draws and hit-tests, not a widget, since a
// map holds thousands of them; the dialog's widgets are made only when it opens.

#include <QColor>
#include <QRectF>
#include <QString>

#include "app/data/view.h"

class QPainter;

// A glyph of the Material Icons font.
struct MarkerFace {
    static constexpr int kBoxSize = 80;  // the marker's box, centred on its position

    QString glyph;
    int size = 50;
    QColor color;

    // The face stands at the top-left of the marker's box, as large as its glyph.
    [[nodiscard]] QRectF rectInBox() const { return {0, 0, double(size), double(size)}; }
    // Draws the face with the box's top-left corner at `boxTopLeft`.
    void paint(QPainter& painter, QPointF boxTopLeft) const;
};

class ExpandableDialog final {
public:
    ExpandableDialog(MarkerFace collapsedItem, View content);

    [[nodiscard]] const MarkerFace& collapsedItem() const { return mCollapsedItem; }
    [[nodiscard]] const View& content() const { return mContent; }

    // A tap on the face: opens the dialog over the window of `context`.
    void onTap(QWidget* context) const;
    // The dialog's widgets: the content in a dialog box, and an "X" button under it that closes.
    [[nodiscard]] QWidget* build_dialog(QWidget* dialogContext) const;

private:
    MarkerFace mCollapsedItem;
    View mContent;
};
