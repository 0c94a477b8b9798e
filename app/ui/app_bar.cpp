#include "app/ui/app_bar.h"

#include <QHBoxLayout>
#include <QToolButton>

AppBar::AppBar(QWidget* parent)
    : QWidget(parent), mLayout(new QHBoxLayout(this)), mDrawerButton(new QToolButton(this)) {
    setObjectName("appBar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    setStyleSheet(
        "#appBar { background: #2196F3; } #appBar QToolButton { color: white; "
        "border: none; font-size: 20px; }");
    mLayout->setContentsMargins(4, 0, 16, 0);
    mLayout->setSpacing(16);
    mDrawerButton->setText(QString::fromUtf8("\u2630"));  // the menu symbol
    mDrawerButton->setToolTip(tr("Open navigation menu"));
    mDrawerButton->setFixedSize(48, 48);
    mDrawerButton->setCursor(Qt::PointingHandCursor);
    connect(mDrawerButton, &QToolButton::clicked, this, &AppBar::drawerRequested);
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
