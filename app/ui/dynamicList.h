#pragma once

// The suggestion list of the search box: one card per place of a list that the search box and
// this list share, so that emptying or filling one empties or fills the other.

#include <QScrollArea>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "routing_services/src/pelias_parser.h"

class QFrame;

class DynamicList final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DynamicList)

public:
    using Items = std::vector<PeliasDataFeature>;
    using OnItemSelected = std::function<void(const PeliasDataFeature&)>;
    using SharedItems = std::shared_ptr<Items>;
    using GetItems = std::function<SharedItems()>;

    // Colour of the cards: translucent green, so that the map shows through.
    static constexpr unsigned kCardTint = 0x468FD10C;
    static constexpr int kLabelPixelSize = 30;

    DynamicList(OnItemSelected onItemSelected, GetItems getItems, QWidget* parent = nullptr);

    // Points the list at `list` (always the search box's own list) and traces its items.
    void set_list_of_items(SharedItems list);
    void clear_list();
    // The labels of all items, in order; each read is traced.
    [[nodiscard]] std::vector<std::string> get_list_items_as_string_list() const;
    // The card of one entry, owned by `parent`.
    [[nodiscard]] QFrame* generateCardForAutocomplete(const std::string& label,
                                                      QWidget* parent) const;

    // Runs `step` and redraws the entries, once the list has been shown; before that it does
    // nothing at all. While the list is hidden, only the step runs.
    void redrawList(const std::function<void()>& step);

    // Entry `index` was tapped: hands its item on, if the list still has it.
    void tapEntry(std::size_t index);

    [[nodiscard]] const Items& items() const { return *mItems; }

    // Keyboard highlight over the entries: -1 is none. Moving past the last entry stays there;
    // moving up from the first leaves the entries.
    [[nodiscard]] int highlighted() const { return mHighlighted; }
    void moveHighlight(int step);
    void clearHighlight();

    // The cards drawn at the last redraw, in entry order.
    [[nodiscard]] const std::vector<QFrame*>& cards() const { return mCards; }
    [[nodiscard]] int redrawCount() const { return mRedrawCount; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRedraw();
    void redrawEntries();
    void showHighlight();

    OnItemSelected mOnItemSelected;
    GetItems mGetItems;
    SharedItems mItems;
    bool mShownOnce = false;
    bool mRedrawScheduled = false;
    int mHighlighted = -1;
    int mRedrawCount = 0;
    std::vector<QFrame*> mCards;
};
