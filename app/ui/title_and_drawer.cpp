// The app bar title and the side drawer of the map screen, both made anew at every build.

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/settings.h"
#include "app/ui/navigator.h"

namespace {

const QString kDisplayName = QStringLiteral("Kelivisio");
const QString kVersion = QStringLiteral("3.6.1-rc1");

// The text of both the app bar button and the drawer header: the display name, a space, then the
// version.
QString titleLine() {
    return kDisplayName + " " + kVersion;
}

// Does nothing when no Navigator is found for `context`; otherwise pushes the home route.
void openHome(QWidget* context) {
    if (Navigator* navigator = Navigator::of(context))
        navigator->pushNamed("/home");
}

// Enter or Space on the drawer's entry does what a tap on it does.
class EntryKeys final : public QObject {
public:
    // Parented to `entries`, so the filter is deleted with the list and needs no other owner.
    EntryKeys(QListWidget* entries, QWidget* context)
        : QObject(entries), mEntries(entries), mContext(context) {
        entries->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != mEntries || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                               key->key() == Qt::Key_Space;
        // Keypad Enter carries KeypadModifier, so that modifier is ignored; any other modifier, or
        // no current row, lets the key pass on to the list.
        if (!activates || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            mEntries->currentItem() == nullptr)
            return false;
        openHome(mContext);
        // Returning true consumes the key, so the list does not also act on it.
        return true;
    }

private:
    QListWidget* mEntries;
    QWidget* mContext;
};

}  // namespace

QWidget* Settings::build_title_widget(QWidget* context) {
    update(context);
    auto* title = new QPushButton(titleLine());
    title->setObjectName("title");
    title->setFlat(true);
    title->setCursor(Qt::PointingHandCursor);
    // The transparent 2-pixel border keeps the button's size the same when focus turns the border
    // white.
    title->setStyleSheet(
        "QPushButton { color: white; font-size: 20px; font-weight: 500; "
        "border: 2px solid transparent; border-radius: 4px; text-align: left; } "
        "QPushButton:focus { border-color: white; }");
    // With `context` as receiver, the connection ends when the context is destroyed.
    QObject::connect(title, &QPushButton::clicked, context, [context] { openHome(context); });
    return title;
}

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
    // The keyboard's place, not a selection: the entry is a plain row until it is tapped.
    entries->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QObject::connect(entries, &QListWidget::itemClicked, context,
                     [context](QListWidgetItem*) { openHome(context); });
    // Kept nowhere: `entries` owns it as its QObject parent.
    new EntryKeys(entries, context);
    // Stretch 1: the list takes the drawer's height left below the fixed 160-pixel header.
    layout->addWidget(entries, 1);
    // The focus that the open drawer takes goes to its entry.
    drawer->setFocusProxy(entries);
    return drawer;
}
