#include "app/ui/app_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

AppBar::AppBar(QWidget* parent)
    : QWidget(parent), mLayout(new QHBoxLayout(this)), mDrawerButton(new QToolButton(this)) {
    setObjectName("appBar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    // A transparent border that the focus colours: the frame shows where the keys go without
    // moving the symbol.
    setStyleSheet(
        "#appBar { background: #2196F3; } #appBar QToolButton { color: white; "
        "border: 2px solid transparent; border-radius: 4px; font-size: 20px; } "
        "#appBar QToolButton:focus { border-color: white; }");
    mLayout->setContentsMargins(4, 0, 16, 0);
    mLayout->setSpacing(16);
    mDrawerButton->setText(QString::fromUtf8("\u2630"));  // the menu symbol
    mDrawerButton->setToolTip(tr("Open navigation menu"));
    mDrawerButton->setFixedSize(48, 48);
    mDrawerButton->setCursor(Qt::PointingHandCursor);
    connect(mDrawerButton, &QToolButton::clicked, this, &AppBar::drawerRequested);
    // Space presses a button; Enter opens the menu too, as it does on a list entry.
    mDrawerButton->installEventFilter(this);
    mLayout->addWidget(mDrawerButton);
    mLayout->addStretch(1);
}

void AppBar::setTitle(QWidget* title) {
    if (mTitle)
        mTitle->deleteLater();
    mTitle = title;
    if (title != nullptr) {
        title->setParent(this);
        mLayout->insertWidget(1, title);
        title->show();
    }
}

bool AppBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mDrawerButton && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !key->isAutoRepeat() &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            mDrawerButton->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
