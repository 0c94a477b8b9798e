/*
 * Keeps a side drawer panel and a dimmed barrier over its parent, hidden until open(). Each resize
 * of the parent and each open() runs fitParent, which stretches the host over the parent and the
 * panel to full height at kDrawerWidth. setDrawer may swap the panel at any time, even while open.
 * open() and close() save and restore the focus through mFocusBefore, and the input guard asks
 * isModal() before blocking input and calls close() for it.
 */
#include "app/ui/drawer_host.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/ui/navigator.h"

DrawerHost::DrawerHost(QWidget* parent) : QWidget(parent) {
    hide();
    // The parent is dereferenced here, so it must not be null; its Resize events reach
    // eventFilter.
    parent->installEventFilter(this);
    mInputGuard = std::make_unique<ModalInputGuard>(
        this, [this] { return isModal(); }, [this] { close(); });
}

DrawerHost::~DrawerHost() = default;

void DrawerHost::setDrawer(QWidget* drawer) {
    // Read before the old panel hides, because hiding it moves the focus out of it.
    const bool hadFocus = mDrawer && mDrawer->isAncestorOf(window()->focusWidget());
    if (mDrawer) {
        mDrawer->hide();
        // Deferred deletion, so the old panel can still be inside the event it was called from.
        mDrawer->deleteLater();
    }
    mDrawer = drawer;
    if (drawer != nullptr) {
        drawer->setParent(this);
        drawer->setGeometry(0, 0, kDrawerWidth, height());
        drawer->show();
        // A build while the drawer is open replaces it: the focus stays in the drawer.
        if (hadFocus || (isOpen() && !isAncestorOf(window()->focusWidget())))
            drawer->setFocus(Qt::PopupFocusReason);
    }
}

void DrawerHost::open() {
    // Only the first open records it, so a second open while shown keeps the focus from before the
    // drawer.
    if (!isOpen())
        mFocusBefore = window()->focusWidget();
    fitParent();
    show();
    raise();
    if (mDrawer)
        mDrawer->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void DrawerHost::close() {
    QWidget* focused = window()->focusWidget();
    // Taken before hide(), which moves the focus away from hidden widgets.
    const bool focusInside = focused != nullptr && (focused == this || isAncestorOf(focused));
    hide();
    if (focusInside) {
        if (mFocusBefore)
            mFocusBefore->setFocus(Qt::PopupFocusReason);
        else
            focused->clearFocus();
    }
    mFocusBefore = nullptr;
}

bool DrawerHost::isModal() const {
    if (!isVisible())
        return false;
    const Navigator* navigator = Navigator::of(this);
    // With no navigator, no dialog can stand above it, so being shown is enough.
    if (navigator == nullptr)
        return true;
    const auto& dialogs = navigator->dialogs();
    return std::none_of(dialogs.begin(), dialogs.end(),
                        [](const DialogOverlay* dialog) { return dialog->isVisible(); });
}

bool DrawerHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitParent();
    return QWidget::eventFilter(watched, event);
}

bool DrawerHost::focusNextPrevChild(bool next) {
    if (!isModal())
        return QWidget::focusNextPrevChild(next);
    return ModalInputGuard::focusNextWithin(this, next);
}

void DrawerHost::mousePressEvent(QMouseEvent* event) {
    // Presses on the drawer itself never reach here; the rest is the barrier.
    event->accept();
    close();
}

void DrawerHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

void DrawerHost::fitParent() {
    // The host covers the whole parent; the panel keeps the left kDrawerWidth pixels.
    setGeometry(parentWidget()->rect());
    if (mDrawer)
        mDrawer->setGeometry(0, 0, kDrawerWidth, height());
}
