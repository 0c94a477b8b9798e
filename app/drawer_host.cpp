/*
 * Shows a drawer panel over its parent. The host is hidden until opened, then covers the parent
 * with a dimmed barrier, pins the panel to its left edge and closes on any press outside the
 * panel. Its size follows the parent's through an event filter, whether it is open or not.
 */
#include "app/drawer_host.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

DrawerHost::DrawerHost(QWidget* parent) : QWidget(parent) {
    hide();
    parent->installEventFilter(this);
}

void DrawerHost::setDrawer(QWidget* drawer) {
    if (mDrawer)
        mDrawer->deleteLater();
    mDrawer = drawer;
    if (drawer != nullptr) {
        drawer->setParent(this);
        drawer->setGeometry(0, 0, kDrawerWidth, height());
        drawer->show();
    }
}

void DrawerHost::open() {
    fitParent();
    show();
    raise();
}

void DrawerHost::close() {
    hide();
}

bool DrawerHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitParent();
    return QWidget::eventFilter(watched, event);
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
    setGeometry(parentWidget()->rect());
    if (mDrawer)
        mDrawer->setGeometry(0, 0, kDrawerWidth, height());
}
