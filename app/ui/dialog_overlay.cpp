/*
 * Puts a dialog over its parent as a full-size child that paints a dimmed barrier and holds the
 * builder's widgets. The constructor records the focused widget, watches the parent's resizes and
 * makes a ModalInputGuard that asks isTopmost. Each parent resize refits the overlay, rebuilds its
 * widgets and refocuses the close button. Among the parent's visible overlays, the last child
 * counts as topmost. Presses no dialog widget accepts, and the guard's dismiss callback, emit
 * dismissRequested; hideEvent returns the focus on close.
 */
#include "app/ui/dialog_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/navigator.h"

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
    QObject::connect(close, &QPushButton::clicked, dialogContext, [dialogContext] {
        if (Navigator* navigator = Navigator::of(dialogContext))
            navigator->pop();
    });
    return close;
}

DialogBox* DialogBox::makeAlert(QWidget* content, QWidget* dialogContext) {
    auto* box = new DialogBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kAlertContentPadding);
    padded->addWidget(content);
    boxLayout->addLayout(padded, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kAlertActionsPadding, kAlertActionsPadding, kAlertActionsPadding,
                                kAlertActionsPadding);
    actions->addStretch(1);
    actions->addWidget(makeCloseButton(dialogContext));
    boxLayout->addLayout(actions);
    return box;
}

void DialogBox::mousePressEvent(QMouseEvent* event) {
    // Accepting the press stops it here, so a press inside the box never reaches the overlay,
    // where it would dismiss the dialog.
    event->accept();
}

DialogOverlay::DialogOverlay(Builder builder, QWidget* parent)
    : QWidget(parent), mBuilder(std::move(builder)), mFocusBefore(parent->window()->focusWidget()) {
    // Presses on the overlay do not travel on to the parent behind it.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    parent->installEventFilter(this);
    mInputGuard = std::make_unique<ModalInputGuard>(
        this, [this] { return isTopmost(); }, [this] { emit dismissRequested(); });
    // Sized to the parent before the first build so the builder's layout starts from the final
    // rectangle; raise stacks it above the parent's other children.
    setGeometry(parent->rect());
    rebuild();
    show();
    raise();
    focusCloseButton();
}

DialogOverlay::~DialogOverlay() = default;

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Each parent resize drops the dialog's widgets and builds new ones, so the builder must give
    // a whole tree on every call.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        rebuild();
        focusCloseButton();
    }
    return QWidget::eventFilter(watched, event);
}

bool DialogOverlay::isTopmost() const {
    if (!isVisible())
        return false;
    const QObjectList& siblings = parentWidget()->children();
    // From the last child back: the first visible overlay met is the topmost, so an overlay that
    // comes later in the list wins.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        auto* dialog = qobject_cast<DialogOverlay*>(*it);
        if (dialog != nullptr && dialog->isVisible())
            return dialog == this;
    }
    return false;
}

bool DialogOverlay::focusNextPrevChild(bool next) {
    // A covered dialog leaves Tab to normal focus chaining; only the topmost keeps it inside
    // itself.
    if (!isTopmost())
        return QWidget::focusNextPrevChild(next);
    return ModalInputGuard::focusNextWithin(this, next);
}

void DialogOverlay::focusCloseButton() {
    // Found by the object name makeCloseButton sets; content without such a button puts the focus
    // on the overlay itself.
    auto* close = mContent ? mContent->findChild<QPushButton*>("closeDialog") : nullptr;
    if (close != nullptr)
        close->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void DialogOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed, not merely hidden with its window.
    if (!isHidden())
        return;
    QWidget* focused = window()->focusWidget();
    // Focus moves only if it sits inside the dialog; when the earlier widget is gone it is cleared
    // rather than left on a hidden child.
    if (focused != nullptr && isAncestorOf(focused)) {
        if (mFocusBefore)
            mFocusBefore->setFocus(Qt::PopupFocusReason);
        else
            focused->clearFocus();
    }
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
    QPointer<QWidget> old = mContent;
    // The builder gets the overlay as dialogContext; a null result leaves only the barrier.
    mContent = mBuilder(this);
    if (mContent) {
        layout()->addWidget(mContent);
        mContent->show();
    }
    // Gone only once the new widgets stand, so that the focus has a place within the dialog.
    if (old) {
        // Hidden at once, deleted when control returns to the event loop.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}
