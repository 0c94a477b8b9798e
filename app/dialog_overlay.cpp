/*
 * Covers its parent with a dimmed barrier and lays out a dialog made by a builder function. An
 * event filter follows the parent's resizes, and each one rebuilds the dialog. A press on the
 * barrier emits dismissRequested, while DialogBox swallows presses inside the dialog.
 */
#include "app/dialog_overlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/navigator.h"

namespace {
const QColor kBarrier(0, 0, 0, 0x8A);  // black at 54 %, the usual modal scrim
}

DialogBox::DialogBox(QWidget* parent) : QFrame(parent) {
    setObjectName("dialogBox");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#dialogBox { background: white; border-radius: 4px; }");
    setMinimumWidth(kMinimumWidth);
}

QPushButton* DialogBox::makeCloseButton(QWidget* dialogContext) {
    auto* close = new QPushButton(QStringLiteral("X"));
    close->setObjectName("closeDialog");
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    // The context is the connection's receiver, so the handler goes away with it. With no
    // Navigator above the context, a click does nothing.
    QObject::connect(close, &QPushButton::clicked, dialogContext, [dialogContext] {
        if (Navigator* navigator = Navigator::of(dialogContext))
            navigator->pop();
    });
    return close;
}

void DialogBox::mousePressEvent(QMouseEvent* event) {
    // Accepting stops the press from reaching the overlay, where it would count as a press on the
    // barrier.
    event->accept();
}

DialogOverlay::DialogOverlay(Builder builder, QWidget* parent)
    : QWidget(parent), mBuilder(std::move(builder)) {
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parent must be non-null, and this filter keeps the overlay sized to it.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    rebuild();
    show();
    raise();
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    // Only presses that no widget of the dialog took arrive here: they are on the barrier.
    event->accept();
    emit dismissRequested();
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarrier);
}

void DialogOverlay::rebuild() {
    if (mContent) {
        layout()->removeWidget(mContent);
        // deleteLater defers the deletion to the event loop, so code still running inside the old
        // content is not left with a destroyed widget.
        mContent->deleteLater();
    }
    // If the builder returns null, only the barrier is shown.
    mContent = mBuilder(this);
    if (mContent) {
        layout()->addWidget(mContent);
        mContent->show();
    }
}
