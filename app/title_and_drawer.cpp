// The app bar title and the side drawer of the map screen, both made anew at every build.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/navigator.h"
#include "app/settings.h"

namespace {

const QString kDisplayName = QStringLiteral("Kelivisio");
const QString kVersion = QStringLiteral("3.6.1-rc1");

QString titleLine() {
    return kDisplayName + " " + kVersion;
}

// Does nothing when Navigator::of finds no navigator for the context, so the title and the drawer
// entry stay inert outside one.
void openHome(QWidget* context) {
    if (Navigator* navigator = Navigator::of(context))
        navigator->pushNamed("/home");
}

}  // namespace

QWidget* Settings::build_title_widget(QWidget* context) {
    // Recomputes the display settings from the context's window size as part of every build of the
    // title.
    update(context);
    auto* title = new QPushButton(titleLine());
    title->setObjectName("title");
    title->setFlat(true);
    title->setCursor(Qt::PointingHandCursor);
    title->setStyleSheet(
        "QPushButton { color: white; font-size: 20px; font-weight: 500; "
        "border: none; text-align: left; }");
    // With context as the receiver, Qt cuts the connection when context is destroyed, so the
    // lambda never runs with a dangling context.
    QObject::connect(title, &QPushButton::clicked, context, [context] { openHome(context); });
    return title;
}

// A white column: a 160-pixel header with the title line at its bottom left, then a list that
// takes all remaining height.
QWidget* Settings::make_drawer(QWidget* context) {
    auto* drawer = new QWidget;
    drawer->setObjectName("drawer");
    drawer->setAttribute(Qt::WA_StyledBackground);
    drawer->setStyleSheet("#drawer { background: white; }");
    auto* layout = new QVBoxLayout(drawer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(titleLine());
    header->setObjectName("drawerHeader");
    header->setFixedHeight(160);
    header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    header->setContentsMargins(16, 16, 16, 8);
    header->setStyleSheet("#drawerHeader { background: #4CAF50; color: black; font-size: 24px; }");
    layout->addWidget(header);

    auto* entries = new QListWidget;
    entries->setObjectName("drawerEntries");
    entries->setFrameShape(QFrame::NoFrame);
    entries->setStyleSheet("QListWidget { font-size: 16px; } QListWidget::item { padding: 14px; }");
    entries->addItem(kDisplayName);
    // Any click leads to /home; which item was clicked is ignored.
    QObject::connect(entries, &QListWidget::itemClicked, context,
                     [context](QListWidgetItem*) { openHome(context); });
    // Stretch factor 1 gives the list whatever height the header leaves.
    layout->addWidget(entries, 1);
    return drawer;
}
