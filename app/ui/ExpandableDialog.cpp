/*
 * Draws a marker's glyph and turns a tap on it into a modal dialog through the navigator. onTap
 * hands the navigator a builder that captures a copy of this ExpandableDialog, so the dialog keeps
 * its own face and content. build_dialog makes a fresh widget tree each time it is called: an
 * inset column holding the dialog box with the content, the close button under it, and a stretch
 * that keeps both at the top.
 */
#include "app/ui/ExpandableDialog.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/dialog_overlay.h"
#include "app/ui/navigator.h"
#include "kvorlog/src/kvorlog_base.h"

void MarkerFace::paint(QPainter& painter, QPointF boxTopLeft) const {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    // rectInBox is moved to boxTopLeft, so the glyph is centred in a size-by-size square at the
    // box's top-left corner, not in the whole kBoxSize box.
    painter.drawText(rectInBox().translated(boxTopLeft), Qt::AlignCenter, glyph);
}

ExpandableDialog::ExpandableDialog(MarkerFace collapsedItem, View content)
    : mCollapsedItem(std::move(collapsedItem)), mContent(std::move(content)) {}

void ExpandableDialog::onTap(QWidget* context) const {
    traceMe("[ExpDialog/onTap] showing dialog...");
    Navigator* navigator = Navigator::of(context);
    // Without a navigator for context, the tap is dropped after the trace.
    if (navigator == nullptr)
        return;
    navigator->showDialog(
        [dialog = *this](QWidget* dialogContext) { return dialog.build_dialog(dialogContext); });
}

QWidget* ExpandableDialog::build_dialog(QWidget* dialogContext) const {
    traceMe("[ExpDialog/onTap] Building dialog to show...");
    // A transparent column over the barrier: presses on its empty space close the dialog.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(DialogBox::kInsetHorizontal, DialogBox::kInsetVertical,
                               DialogBox::kInsetHorizontal, DialogBox::kInsetVertical);
    layout->setSpacing(0);

    auto* box = new DialogBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    if (mContent) {
        // mContent is called on every build, so each rebuild gets new content widgets; a content
        // capped at 500 gives a box at most 500 wide, never under kMinimumWidth.
        QWidget* content = mContent();
        boxLayout->addWidget(content);
        // As wide as the content allows, within the window's insets.
        box->setMaximumWidth(std::max(DialogBox::kMinimumWidth, content->maximumWidth()));
    }
    layout->addWidget(box);

    QPushButton* close = DialogBox::makeCloseButton(dialogContext);
    close->setStyleSheet("QPushButton { color: white; font-size: 16px; padding: 8px 16px; }");
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // The stretch takes the leftover height below the button.
    layout->addStretch(1);
    return column;
}
