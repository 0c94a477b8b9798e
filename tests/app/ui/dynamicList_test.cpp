// The suggestion list on its own: it shows, and empties, a list that someone else owns.

#include "app/ui/dynamicList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "tests/app/ui/screen_test_support.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Each feature gets the same position and only a "label" field, in the order given. The fixture's
// two labels give the list two entries.
std::vector<PeliasDataFeature> places(std::initializer_list<const char*> labels) {
    std::vector<PeliasDataFeature> features;
    for (const char* label : labels)
        features.emplace_back(GeoPosition{24.9, 60.2}, Json{{"label", label}});
    return features;
}

// The list gets a tap callback that records labels in `tapped`, and a getter that returns `owned`,
// so every read goes to the owner's shared vector rather than to a copy.
class SuggestionList : public testing::Test {
protected:
    SuggestionList()
        : owned(std::make_shared<DynamicList::Items>(places({"Espoo", "Vantaa"}))),
          list([this](const PeliasDataFeature& f) { tapped.push_back(f.get_label()); },
               [this] { return owned; }) {
        list.resize(400, 400);
    }

    // Members are built in declaration order, so `capture` exists before `owned` runs places(),
    // and `owned` and `tapped` exist before `list` stores lambdas that use them.
    TraceCapture capture;  // quiet: the features above trace too
    DynamicList::SharedItems owned;
    std::vector<std::string> tapped;
    DynamicList list;
};

TEST_F(SuggestionList, RedrawDoesNothingUntilFirstShown) {
    bool ran = false;
    // Before the first show, neither the step passed to redrawList nor set_list_of_items leads to
    // a draw, and the step itself does not run.
    list.redrawList([&] { ran = true; });
    list.set_list_of_items(owned);
    EXPECT_FALSE(ran);
    EXPECT_EQ(list.redrawCount(), 0);

    list.show();
    // The first show draws once. After that, redrawList runs its step at once (checked before
    // settle), and the draw it asks for is counted after settle.
    EXPECT_EQ(list.redrawCount(), 1);
    list.redrawList([&] { ran = true; });
    EXPECT_TRUE(ran);
    settle();
    EXPECT_EQ(list.redrawCount(), 2);

    // Hidden: the step runs, nothing is drawn.
    list.hide();
    ran = false;
    // While hidden, the step still runs, but the count stays at 2.
    list.redrawList([&] { ran = true; });
    settle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(list.redrawCount(), 2);
}

TEST_F(SuggestionList, SharesTheOwnersList) {
    list.show();
    // items() is the owner's vector itself, so clearing the list empties `owned`. Writing new
    // contents into `owned` shows up after the next settle.
    EXPECT_EQ(&list.items(), owned.get());
    list.clear_list();
    EXPECT_TRUE(owned->empty()) << "clearing the list empties the owner's list";
    *owned = places({"Lahti"});
    settle();
    EXPECT_EQ(list.get_list_items_as_string_list(), std::vector<std::string>{"Lahti"});
}

TEST_F(SuggestionList, SettingTracesEachItemAndRedrawsOnlyWhenNotEmpty) {
    list.show();
    settle();
    const int before = list.redrawCount();
    auto empty = std::make_shared<DynamicList::Items>();
    // `lines` records from here on, and its messages are read before settle. The traces therefore
    // come from the set calls themselves.
    TraceCapture lines;
    list.set_list_of_items(empty);
    settle();
    EXPECT_EQ(list.redrawCount(), before);
    list.set_list_of_items(owned);
    const Messages set = lines.messages();
    settle();
    lines.finish();
    EXPECT_EQ(list.redrawCount(), before + 1);
    // The empty list traces only its heading and draws nothing. The two-item list traces its
    // heading, one line per item and "List set, updating UI", and draws once. That makes two
    // headings in all and a count of before + 1.
    EXPECT_EQ(
        set,
        (Messages{"Setting new list:", "Setting new list:", "  item: " + (*owned)[0].toString(),
                  "  item: " + (*owned)[1].toString(), "List set, updating UI"}));
}

TEST_F(SuggestionList, CardsShowTheLabelsInTintedCards) {
    list.show();
    ASSERT_EQ(list.cards().size(), 2u);
    const QFrame* card = list.cards()[1];
    const auto* label = card->findChild<QLabel*>();
    EXPECT_EQ(label->text(), "Vantaa");
    EXPECT_EQ(label->font().pixelSize(), 30);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
    // The second card carries "Vantaa" at a 30-pixel font, left-aligned, in a card whose style
    // sheet holds that tint.
    EXPECT_TRUE(card->styleSheet().contains("rgba(143, 209, 12, 70)"));
}

TEST_F(SuggestionList, EachEntryReadsAllLabels) {
    TraceCapture lines;
    list.show();
    lines.finish();
    // Two entries, each reading both labels.
    const Messages messages = lines.messages();
    // Building each of the two entries reads both labels, so each label's trace line appears
    // exactly twice.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Key found (label) => // Espoo //"), 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Key found (label) => // Vantaa //"), 2);
}

TEST_F(SuggestionList, TapOnAGoneEntryDoesNothing) {
    list.show();
    ASSERT_EQ(list.cards().size(), 2u);
    QFrame* second = list.cards()[1];
    // `second` still points at the card drawn for "Vantaa", but the owner's vector now holds only
    // "Espoo".
    owned->pop_back();  // the owner changed the list since it was drawn
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(tapped.empty());
    QTest::mouseClick(list.cards()[0], Qt::LeftButton);
    // A tap on an entry that still exists reports its label, and afterwards the owner's list is
    // empty.
    EXPECT_EQ(tapped, std::vector<std::string>{"Espoo"});
    EXPECT_TRUE(owned->empty());
}

}  // namespace
