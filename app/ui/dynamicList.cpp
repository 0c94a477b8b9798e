/*
 * Shows search suggestions as a scrolling column of cards, one for each item of a list reached
 * through the shared pointer that mGetItems supplies, so the owner's changes show here and
 * clear_list empties the list for both. Nothing is drawn until the first show. After that, changes
 * go through redrawList, which folds them into one zero-delay redrawEntries while the list is
 * visible. Each redraw rebuilds every card, tags it with its index and filters its mouse releases,
 * so a left click inside a card reaches tapEntry, which passes a copy of the item to
 * mOnItemSelected and clears the list.
 */
#include "app/ui/dynamicList.h"

#include "app/ui/css_color.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "kvorlog/src/kvorlog_base.h"

namespace {

// Dynamic property that holds each card's position in mItems; eventFilter reads it back to learn
// which entry was clicked.
constexpr const char* kEntryIndex = "entryIndex";

}  // namespace

DynamicList::DynamicList(OnItemSelected onItemSelected, GetItems getItems, QWidget* parent)
    : QScrollArea(parent),
      mOnItemSelected(std::move(onItemSelected)),
      mGetItems(std::move(getItems)),
      mItems(mGetItems()) {
    setObjectName(QStringLiteral("DynamicList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The keys reach the entries from the field (Up, Down, Enter): no Tab stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // The map shows through between the cards.
    setStyleSheet(QStringLiteral("QScrollArea#DynamicList { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
}

void DynamicList::set_list_of_items(SharedItems list) {
    mItems = std::move(list);
    traceMe("Setting new list:");
    for (const PeliasDataFeature& item : *mItems)
        traceMe("  item: " + item.toString());
    // An empty list skips the redraw, so earlier cards stay on screen until the next show or
    // clear.
    if (!mItems->empty())
        redrawList([] { traceMe("List set, updating UI"); });
}

void DynamicList::clear_list() {
    // Empties the shared vector in place, so the search box's list is emptied too.
    mItems->clear();
    clearHighlight();
    redrawList([] { traceMe("List cleared, updating UI"); });
}

std::vector<std::string> DynamicList::get_list_items_as_string_list() const {
    std::vector<std::string> labels;
    labels.reserve(mItems->size());
    for (const PeliasDataFeature& item : *mItems)
        labels.push_back(item.get_label());
    return labels;
}

QFrame* DynamicList::generateCardForAutocomplete(const std::string& label, QWidget* parent) const {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("suggestionCard"));
    card->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* text = new QLabel(QString::fromStdString(label), card);
    text->setObjectName(QStringLiteral("suggestionLabel"));
    text->setTextFormat(Qt::PlainText);  // a server's text, never markup
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = text->font();
    font.setPixelSize(kLabelPixelSize);
    text->setFont(font);
    layout->addWidget(text);
    return card;
}

void DynamicList::redrawList(const std::function<void()>& step) {
    if (!mShownOnce)
        return;
    if (step)
        step();
    if (isVisible())
        scheduleRedraw();
}

void DynamicList::tapEntry(std::size_t index) {
    // Indexes that no longer fit the list are ignored.
    if (index >= mItems->size())
        return;
    // A copy: selecting empties the list that holds it.
    const PeliasDataFeature item = (*mItems)[index];
    traceMe("Selected item " + std::to_string(index) + ": " + item.toString());
    mOnItemSelected(item);
    clear_list();
}

void DynamicList::moveHighlight(int step) {
    const int count = static_cast<int>(mItems->size());
    if (count == 0) {
        clearHighlight();
        return;
    }
    // Example with 3 items: from 2, a step of +1 stays at 2; from 0, a step of -1 gives -1, no
    // highlight.
    mHighlighted = std::clamp(mHighlighted + step, -1, count - 1);
    showHighlight();
}

void DynamicList::clearHighlight() {
    mHighlighted = -1;
    showHighlight();
}

void DynamicList::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Each showing draws the entries afresh from the search box's list.
    mShownOnce = true;
    // Fetched again because the search box may have replaced its list while this one was hidden.
    mItems = mGetItems();
    redrawEntries();
}

bool DynamicList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant index = watched->property(kEntryIndex);
        auto* card = qobject_cast<QWidget*>(watched);
        if (index.isValid() && card != nullptr && mouse->button() == Qt::LeftButton &&
            card->rect().contains(mouse->position().toPoint())) {
            tapEntry(index.toULongLong());
            // The release is consumed here, so the card does not receive it.
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void DynamicList::scheduleRedraw() {
    // Several changes in one turn of the event loop give one redraw.
    if (mRedrawScheduled)
        return;
    mRedrawScheduled = true;
    QTimer::singleShot(0, this, [this] {
        mRedrawScheduled = false;
        // If the list was hidden by then, the next showEvent redraws instead.
        if (isVisible())
            redrawEntries();
    });
}

void DynamicList::redrawEntries() {
    ++mRedrawCount;
    mCards.clear();
    // A highlight past the new end is dropped: 4 with three items becomes -1.
    if (mHighlighted >= static_cast<int>(mItems->size()))
        mHighlighted = -1;
    // Deletes the old content and its cards; mCards was cleared first, so it keeps no pointers to
    // them.
    delete takeWidget();
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("DynamicListContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The count is taken when the entries are drawn.
    const std::size_t count = mItems->size();
    for (std::size_t i = 0; i < count; ++i) {
        // Each entry reads all labels, as a list builder that only gets its index would.
        const std::vector<std::string> labels = get_list_items_as_string_list();
        QFrame* card = generateCardForAutocomplete(labels[i], content);
        // The index is stored as qulonglong so that eventFilter can read it back with toULongLong.
        card->setProperty(kEntryIndex, QVariant::fromValue<qulonglong>(i));
        card->installEventFilter(this);
        layout->addWidget(card, 0, Qt::AlignTop | Qt::AlignLeft);
        mCards.push_back(card);
    }
    layout->addStretch(1);
    // The content is owned by the scroll area from here and deleted by the next takeWidget above.
    setWidget(content);
    // setWidget fills the content's background: with the opaque palette that would make Qt take
    // it for opaque and stop repainting the map under it. The map shows through between cards.
    content->setAutoFillBackground(false);
    showHighlight();
}

void DynamicList::showHighlight() {
    const QString base = QStringLiteral("QFrame#suggestionCard { background-color: %1; %2 }");
    for (std::size_t i = 0; i < mCards.size(); ++i) {
        const bool on = static_cast<int>(i) == mHighlighted;
        mCards[i]->setStyleSheet(base.arg(
            cssColor(kCardTint), on ? QStringLiteral("border: 2px solid black; border-radius: 4px;")
                                    : QStringLiteral("border: 2px solid transparent;")));
        // Scrolls so the highlighted card comes into view.
        if (on)
            ensureWidgetVisible(mCards[i]);
    }
}
