// The search box as a user drives it, against a real HTTPS server on loopback that plays Pelias
// autocomplete. The Pelias port is a setting read once, so all tests share one server.

#include "app/ui/pelias_search.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "app/ui/dynamicList.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "net/run_settings.h"
#include "routing_services/kvor_web_settings.h"
#include "tests/app/ui/screen_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/pelias_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Calls trustTestCa once during static initialisation by way of the comma operator, so the test CA
// is trusted before the suite starts its HTTPS server; the bool exists only to force that call.
const bool kTrustTestCa = (trustTestCa(), true);

// Reads a whole file from the KELIVISIO_FIXTURES directory. It throws rather than returning an
// empty body, so a missing file fails at start-up instead of being served as an empty answer,
// which the rejected-answer cases treat as a broken reply.
QByteArray fixture(const char* name) {
    QFile file(QString(KELIVISIO_FIXTURES) + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture");
    return file.readAll();
}

// Five streets, "Lumikintie 4, Helsinki" first.
const QByteArray kFiveStreets = fixture("pelias-digitransit-search-lumikintie-2024.json");

// One feature for answerOf. The default coordinates are used when a test only cares about the
// label.
struct Place {
    std::optional<std::string> label;  // none: a feature without "label"
    double lon = 24.9;
    double lat = 60.2;
};

// Builds a Pelias-shaped FeatureCollection. Each place becomes a Point feature with layer
// "locality", and it gets a label only when one is given. Example: answerOf({{"A"}}) yields one
// feature at [24.9, 60.2] labelled "A"; answerOf({}) yields an empty features array.
QByteArray answerOf(const std::vector<Place>& places) {
    Json features = Json::array();
    for (const Place& place : places) {
        Json properties = Json::object();
        properties["layer"] = "locality";
        if (place.label)
            properties["label"] = *place.label;
        // Coordinates go longitude first, so lon 24.9, lat 60.2 comes back as GeoPosition{60.2,
        // 24.9} in ChosenPlaceCentresTheMapScreen.
        features.push_back(
            {{"type", "Feature"},
             {"geometry", {{"type", "Point"}, {"coordinates", {place.lon, place.lat}}}},
             {"properties", properties}});
    }
    const Json answer = {{"type", "FeatureCollection"}, {"features", features}};
    return QByteArray::fromStdString(answer.dump());
}

// Decodes the "text" query item the same way the server handler does, so requested texts compare
// directly with the keys of answers and holding.
std::string textOf(const HttpsTestServer::SeenRequest& request) {
    return QUrlQuery(request.url).queryItemValue("text", QUrl::FullyDecoded).toStdString();
}

// Counts only lines that are exactly equal to the message; prefixes do not match.
std::size_t countOf(const Messages& messages, const std::string& message) {
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

// Matches by prefix, because error lines carry varying detail after "Error: ".
bool hasErrorLine(const Messages& messages) {
    return std::any_of(messages.begin(), messages.end(),
                       [](const std::string& m) { return m.starts_with("Error: "); });
}

// A feature without a label gives an empty string, so the result lines up index by index with the
// features.
std::vector<std::string> labelsOf(const std::vector<PeliasDataFeature>& features) {
    std::vector<std::string> labels;
    for (const PeliasDataFeature& feature : features)
        labels.push_back(feature.getProperties().value("label", ""));
    return labels;
}

// Takes the first QLabel of each card, in card order, so the result can be compared element by
// element with labelsOf(items()).
std::vector<std::string> cardTexts(const DynamicList& list) {
    std::vector<std::string> texts;
    for (const QFrame* card : list.cards())
        texts.push_back(card->findChild<QLabel*>()->text().toStdString());
    return texts;
}

// Each test gets a fresh widget, but the HTTPS server is shared by the whole suite. The static
// answers, holding and held members steer the server's handler. requestsBefore marks where this
// test's requests begin in the server's cumulative log.
class SearchBox : public testing::Test {
protected:
    // Installs the handler once for the suite. It looks up each request's decoded text. A text in
    // holding has its responder moved into held, so the reply stays pending until release. Any
    // other text gets its entry in answers, or the five streets when it has none.
    static void SetUpTestSuite() {
        peliasServer = &peliasTestServer([](const QHttpServerRequest& request,
                                            QHttpServerResponder& responder) {
            const std::string text =
                QUrlQuery(request.url()).queryItemValue("text", QUrl::FullyDecoded).toStdString();
            // Holding wins over answers, so a held text can later be released with any body,
            // including a broken one.
            if (holding.contains(text)) {
                // emplace keeps an existing entry, so the responder of the first request for a
                // text stays parked.
                held.emplace(text, std::move(responder));
                return;
            }
            const auto found = answers.find(text);
            responder.write(found != answers.end() ? found->second : kFiveStreets,
                            "application/json");
        });
    }

    // Clears the steering state left by the previous test before the widget can send anything. It
    // also records the server's request count, so requestedTexts sees only this test's requests.
    void SetUp() override {
        answers.clear();
        holding.clear();
        held.clear();
        requestsBefore = peliasServer->requests().size();
        // Takes the trace of construction and first show, which no check here reads.
        TraceCapture quiet;
        // Every place the widget hands on is appended to selected, which the tests inspect for
        // both count and content.
        search = std::make_unique<thePeliasSearchWidget>(
            [this](const PeliasDataFeature& feature) { selected.push_back(feature); });
        search->resize(480, 700);
        search->show();
        // Lets the first show complete, because WorkingStateIsMadeWhenFirstShown shows that the
        // list only exists after it.
        settle();
    }

    // The widget is destroyed first. Then any responders still parked are dropped, so no held
    // reply reaches the next test.
    void TearDown() override {
        search.reset();
        held.clear();
    }

    // search->list() is null until the first show, and SetUp has already shown the widget.
    DynamicList& list() const { return *search->list(); }
    std::vector<PeliasDataFeature>& items() const { return search->get_list_of_items(); }

    // Lists texts in the order they reached the server. Requests sent by consecutive keystrokes
    // race, so this need not be the typing order.
    [[nodiscard]] std::vector<std::string> requestedTexts() const {
        std::vector<std::string> texts;
        const auto& requests = peliasServer->requests();
        for (std::size_t i = requestsBefore; i < requests.size(); ++i)
            texts.push_back(textOf(requests[i]));
        return texts;
    }
    // Pumps events until this test's request count reaches count. It returns false when
    // runEventsUntil gives up.
    [[nodiscard]] bool requestsSeen(std::size_t count) const {
        return runEventsUntil([&] { return requestedTexts().size() >= count; });
    }
    // Answers a held request now.
    static void release(const std::string& text, const QByteArray& body) {
        // The lookup is by exact decoded text, so release("L", ...) only finds a request whose
        // text was exactly "L".
        auto found = held.find(text);
        // An ASSERT inside a void helper returns only from the helper, so the caller goes on
        // running after a missing text.
        ASSERT_NE(found, held.end()) << text;
        found->second.write(body, "application/json");
    }
    // Each processed answer, including a rejected one, logs one exact "Autocomplete:" line, so the
    // count is cumulative over the capture. Example: in RejectedAnswer, "Lu", then the broken "L",
    // then "Lum" reach 3.
    static bool answered(const TraceCapture& capture, std::size_t count) {
        return runEventsUntil(
            [&] { return countOf(capture.messages(), "Autocomplete:") >= count; });
    }
    // Types `text` and waits until its answer is listed.
    void typeAndWait(const QString& text) {
        // A fresh capture makes the count start at zero for this call, even after earlier typing.
        TraceCapture capture;
        QTest::keyClicks(search->field(), text);
        // Every keystroke sends its own request, so one answer is awaited per typed character: "L"
        // waits for 1, and a later "u" waits for 1 in its own capture.
        EXPECT_TRUE(answered(capture, static_cast<std::size_t>(text.size())));
        settle();
    }

    // These members are static inline so the capture-less handler lambda given to the suite's
    // server can reach them.
    static inline HttpsTestServer* peliasServer = nullptr;
    static inline std::map<std::string, QByteArray> answers;  // by text; else five streets
    static inline std::set<std::string> holding;              // texts answered only on release
    // Parked responders keyed by request text. Writing to one through release answers that
    // request.
    static inline std::map<std::string, QHttpServerResponder> held;

    // Index into the server's request log at SetUp; earlier entries belong to previous tests.
    std::size_t requestsBefore = 0;
    std::unique_ptr<thePeliasSearchWidget> search;
    std::vector<PeliasDataFeature> selected;
};

// Checks the resting look before any typing: an empty placeholder, a black rounded border, the
// reset glyph in the icon font, the reset button left of the field, a tinted card, and no visible
// list or active autocomplete.
TEST_F(SearchBox, LooksLikeTheGreenCardWithTheResetSymbol) {
    EXPECT_EQ(search->field()->placeholderText(), "");
    EXPECT_TRUE(search->field()->styleSheet().contains("border: 1px solid black"));
    EXPECT_TRUE(search->field()->styleSheet().contains("border-radius: 4px"));
    EXPECT_EQ(search->resetButton()->text(), QString(QChar(0xE888)));
    EXPECT_EQ(search->resetButton()->font().family(), "Material Icons");
    EXPECT_FALSE(search->resetButton()->autoRaise());
    // The reset button stands left of the field.
    EXPECT_LT(search->resetButton()->geometry().right(), search->field()->geometry().left());
    auto* card = search->findChild<QFrame*>("searchFieldCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->styleSheet().contains("rgba(143, 209, 12, 70)"));
    EXPECT_FALSE(list().isVisible());
    EXPECT_FALSE(search->autocompleteActive());
}

TEST_F(SearchBox, WorkingStateIsMadeWhenFirstShown) {
    TraceCapture capture;
    // A second widget, built outside the fixture, so the trace can be split between construction
    // and first show.
    thePeliasSearchWidget box([](const PeliasDataFeature&) {});
    const Messages created = capture.messages();
    // The list is created only at the first show, not in the constructor.
    EXPECT_EQ(box.list(), nullptr);
    box.show();
    capture.finish();
    ASSERT_NE(box.list(), nullptr);
    EXPECT_EQ(box.list()->objectName(), "DynamicList");

    // Construction logs exactly one line.
    EXPECT_EQ(created, Messages{"Init search widget..."});
    const Messages shown = capture.messages();
    // The routing client first, then the first drawing of the box.
    ASSERT_GT(shown.size(), 10u);
    EXPECT_EQ(shown[1], "In: true");
    // Takes only the last nine lines, so the number of routing-client lines before them does not
    // matter. Example: with 12 lines, this covers indices 3 to 11.
    const Messages firstDrawing(shown.end() - 9, shown.end());
    EXPECT_EQ(
        firstDrawing,
        (Messages{"[BUILD pelias_search] start .....", "[BUILD pelias_search] Check point 1 .....",
                  "[BUILD pelias_search] Check point 2 .....",
                  "[BUILD pelias_search] Check point 3 .....",
                  "[BUILD pelias_search] Check point 3 Autocomplete items: 0",
                  "[BUILD pelias_search] Check point 3 Autocomplete active: false",
                  "[BUILD pelias_search] Check point 4 .....", "The list is: DynamicList ...",
                  "Adding list widget? false"}));
}

// Three keystrokes whose answers are all held show two things: each keystroke asks without waiting
// for the previous answer, and answers are appended in the order they complete.
TEST_F(SearchBox, EachKeystrokeAsksAtOnceAndAnswersAppendInCompletionOrder) {
    // Parking all three texts lets the test choose the order in which they complete.
    holding = {"H", "He", "Hel"};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "Hel");
    // The list area shows at the first change, before any answer.
    settle();
    EXPECT_TRUE(search->autocompleteActive());
    EXPECT_TRUE(list().isVisible());
    ASSERT_TRUE(requestsSeen(3));
    const std::vector<std::string> texts = requestedTexts();
    // Compared as a multiset because the three requests race; each text must still arrive exactly
    // once.
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              (std::multiset<std::string>{"H", "He", "Hel"}));
    // Every request must have exactly this path and query. The size of 40 is the cap that
    // ListsAtMostTheFeaturesAskedFor checks against oversized answers.
    for (std::size_t i = requestsBefore; i < peliasServer->requests().size(); ++i) {
        const QUrl& url = peliasServer->requests()[i].url;
        EXPECT_EQ(url.path(), "/v1/autocomplete");
        EXPECT_EQ(url.query(QUrl::FullyEncoded).toStdString(),
                  "text=" + textOf(peliasServer->requests()[i]) + "&size=40&boundary.country=FI");
    }

    // Out of order: the last request completes first.
    release("Hel", answerOf({{"Hel 1"}, {"Hel 2"}}));
    // Waiting for each answer before the next release fixes the processing order at Hel, H, He.
    ASSERT_TRUE(answered(capture, 1));
    release("H", answerOf({{"H 1"}, {"H 2"}}));
    ASSERT_TRUE(answered(capture, 2));
    release("He", answerOf({{"He 1"}}));
    ASSERT_TRUE(answered(capture, 3));
    settle();
    capture.finish();

    // Appended in completion order: 2 places from "Hel", 2 from "H" and 1 from "He" make 5 labels.
    const std::vector<std::string> expected{"Hel 1", "Hel 2", "H 1", "H 2", "He 1"};
    EXPECT_EQ(labelsOf(items()), expected);
    EXPECT_EQ(cardTexts(list()), expected);
    // The two addresses are the same, so the list shows the widget's own vector rather than a copy
    // of it.
    EXPECT_EQ(&list().items(), &items()) << "the list shows the search box's own list";

    const Messages messages = capture.messages();
    for (const char* line :
         {"AutoComplete for string // H //", "autocomplete input changed to: H",
          "AutoComplete for string // He //", "autocomplete input changed to: He",
          "AutoComplete for string // Hel //", "autocomplete input changed to: Hel",
          "Got autocomplete hint // He 1 //", "List set, updating UI"}) {
        EXPECT_GE(countOf(messages, line), 1u) << line;
    }
    // One redraw per processed answer: three answers give three lines.
    EXPECT_EQ(countOf(messages, "Changed, redraw UI"), 3u);
}

TEST_F(SearchBox, OnlyTheUsersChangesAsk) {
    // The empty text has its own answer because Backspace on "a" is a user edit that asks with "".
    answers = {{"a", answerOf({{"A"}})}, {"", answerOf({})}};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "a");
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    // Two answers are expected: one for "a" and one for the empty text left by Backspace.
    ASSERT_TRUE(answered(capture, 2));
    const std::vector<std::string> texts = requestedTexts();
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), (std::set<std::string>{"a", ""}));
    // Matches by prefix because each of these lines includes the asked text.
    const auto asks = [&] {
        const Messages m = capture.messages();
        return std::count_if(m.begin(), m.end(), [](const std::string& line) {
            return line.starts_with("AutoComplete for string");
        });
    };
    EXPECT_EQ(asks(), 2);

    // Changes by the program, including the reset button and Enter, ask nothing.
    search->field()->setText("ab");
    search->field()->clear();
    QTest::mouseClick(search->resetButton(), Qt::LeftButton);
    search->field()->setText("ab");
    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    capture.finish();
    EXPECT_EQ(asks(), 2);
    // Enter also empties the field, even after text that the program set.
    EXPECT_EQ(search->field()->text(), "");
}

TEST_F(SearchBox, EnterWithSuggestionsSelectsTheFirstOnce) {
    typeAndWait("L");
    ASSERT_EQ(items().size(), 5u);
    ASSERT_EQ(list().cards().size(), 5u);
    // Keeps the first item's text to check the "autocomplete value" line that Enter logs.
    const std::string first = items().front().toString();

    TraceCapture capture;
    QTest::keyClick(search->field(), Qt::Key_Return);
    // Taken before settle, so it holds only what Enter does synchronously.
    const Messages atEnter = capture.messages();
    settle();
    capture.finish();

    // The tap line appears twice in the trace, yet the place is handed on only once.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].get_label(), "Lumikintie 4, Helsinki");
    EXPECT_EQ(search->field()->text(), "");
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(search->autocompleteActive());
    EXPECT_FALSE(list().isVisible());
    // Enter logs the typed text and the chosen place, then clears the list, resets the field and
    // redraws.
    EXPECT_EQ(atEnter, (Messages{"autocomplete submit value: L", "autocomplete value: " + first,
                                 "Do on tap: WidgetState", "Do on tap: WidgetState",
                                 "List cleared, updating UI", "Tapped reset, redraw UI",
                                 "Submitted, redraw UI"}));
}

TEST_F(SearchBox, EnterWithoutSuggestionsSelectsNothing) {
    // An empty feature array for "x" leaves nothing to choose.
    answers = {{"x", answerOf({})}};
    typeAndWait("x");
    TraceCapture capture;
    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    capture.finish();
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(search->field()->text(), "");
    EXPECT_FALSE(list().isVisible());
    const Messages messages = capture.messages();
    EXPECT_EQ(countOf(messages, "Submitted, redraw UI"), 1u);
    // Without suggestions, Enter still empties the field and redraws, but no tap happens and no
    // callback is made.
    EXPECT_EQ(countOf(messages, "Do on tap: WidgetState"), 0u);
}

TEST_F(SearchBox, TapOnAnEntryHandsExactlyThatPlaceOn) {
    typeAndWait("L");
    ASSERT_EQ(list().cards().size(), 5u);
    // The third card is index 2. Its place is recorded before the tap, which empties the list.
    const std::string third = items()[2].toString();
    TraceCapture capture;
    QTest::mouseClick(list().cards()[2], Qt::LeftButton);
    settle();
    capture.finish();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].toString(), third);
    EXPECT_EQ(selected[0].get_label(), "Lumikintie 6, Helsinki");
    EXPECT_EQ(search->field()->text(), "");
    EXPECT_FALSE(list().isVisible());
    const Messages messages = capture.messages();
    ASSERT_GE(messages.size(), 3u);
    // The trace reports the card's zero-based index together with the place text.
    EXPECT_EQ(messages[0], "Selected item 2: " + third);
    EXPECT_EQ(messages[1], "Do on tap: WidgetState");
}

TEST_F(SearchBox, PlaceWithoutLabelShowsAnEmptyCard) {
    // The second feature has no label property at all.
    answers = {{"k", answerOf({{"Kerava"}, {std::nullopt}})}};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "k");
    ASSERT_TRUE(answered(capture, 1));
    settle();
    capture.finish();
    EXPECT_EQ(cardTexts(list()), (std::vector<std::string>{"Kerava", ""}));
    const Messages messages = capture.messages();
    // The label-less feature is logged with the fallback text "Ei dataa", while its card shows an
    // empty string.
    EXPECT_EQ(countOf(messages, "Got autocomplete hint // Ei dataa //"), 1u);
    EXPECT_GE(countOf(messages, "Key not found (label) => default // Ei dataa //"), 1u);
}

// PrintTo prints the case name, so a failure names the case rather than dumping the body bytes.
struct RejectedCase {
    std::string name;
    QByteArray body;
    friend void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.name; }
};

class RejectedAnswer : public SearchBox, public testing::WithParamInterface<RejectedCase> {};

// Only "L" is held. "Lu" gets the five streets first. Then a broken body is released as the late
// answer to "L". It must log an error, leave the five streets as they were, and the next keystroke
// must still search.
TEST_P(RejectedAnswer, ChangesNothingAndTheSearchGoesOn) {
    holding = {"L"};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "Lu");
    ASSERT_TRUE(answered(capture, 1));  // "Lu": five streets
    ASSERT_TRUE(requestsSeen(2));
    settle();
    const std::vector<std::string> before = labelsOf(items());
    ASSERT_EQ(before.size(), 5u);

    release("L", GetParam().body);
    // Rejection is detected by an error line, because the items do not change.
    ASSERT_TRUE(runEventsUntil([&] { return hasErrorLine(capture.messages()); }));
    settle();
    EXPECT_EQ(labelsOf(items()), before);
    EXPECT_EQ(cardTexts(list()), before);

    // Still searching.
    answers = {{"Lum", answerOf({{"Lumo"}})}};
    QTest::keyClicks(search->field(), "m");
    // The count reaches 3 with "Lu", the rejected "L" and then "Lum".
    ASSERT_TRUE(answered(capture, 3));
    capture.finish();
    // The answer to the new keystroke leaves only "Lumo"; the five earlier streets are not kept.
    EXPECT_EQ(labelsOf(items()), std::vector<std::string>{"Lumo"});
}

// Each body must be rejected as a whole. In FeatureWithoutProperties the first feature is well
// formed, yet the answer still changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedAnswer,
    testing::ValuesIn(std::vector<RejectedCase>{
        {"Html", "<html>502 Bad Gateway</html>"},
        {"Empty", ""},
        {"NotAnObject", "[1, 2]"},
        {"FeaturesNotArray", R"({"features": {}})"},
        {"FeatureWithoutProperties",
         R"({"features": [{"geometry": {"coordinates": [1, 2]}, "properties": {"label": "a"}},
                          {"geometry": {"coordinates": [1, 2]}}]})"},
        {"CoordinateNotNumber",
         R"({"features": [{"geometry": {"coordinates": ["1", 2]}, "properties": {}}]})"},
        {"FirstLabelNotText",
         R"({"features": [{"geometry": {"coordinates": [1, 2]}, "properties": {"label": 7}}]})"},
    }),
    [](const auto& info) { return info.param.name; });

// A label that is not text in mid-list keeps the places before it: "Vantaa" stays, and "Vihti",
// after the null label, is dropped. When the bad label is the first one, as in FirstLabelNotText,
// the list is left unchanged.
TEST_F(SearchBox, LabelThatIsNotTextKeepsThePlacesBeforeIt) {
    answers = {{"v", R"({"features": [
        {"geometry": {"coordinates": [1, 2]}, "properties": {"label": "Vantaa"}},
        {"geometry": {"coordinates": [3, 4]}, "properties": {"label": null}},
        {"geometry": {"coordinates": [5, 6]}, "properties": {"label": "Vihti"}}]})"}};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "v");
    ASSERT_TRUE(runEventsUntil([&] { return hasErrorLine(capture.messages()); }));
    settle();
    capture.finish();
    EXPECT_EQ(labelsOf(items()), std::vector<std::string>{"Vantaa"});
    // No new list is set for this answer, yet "Vantaa" is listed.
    EXPECT_EQ(countOf(capture.messages(), "Setting new list:"), 0u);
}

// Enter takes the first suggestion whenever the list has items, also when a late answer filled
// the list after it was hidden.
TEST_F(SearchBox, EnterTakesALateAnswerThatFilledTheHiddenList) {
    // Enter is pressed while the only answer is still held, so nothing is chosen and the list is
    // hidden. The late answer then fills the hidden list, and a second Enter takes its first
    // place.
    holding = {"L"};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "L");
    ASSERT_TRUE(requestsSeen(1));
    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(list().isVisible());
    EXPECT_TRUE(selected.empty());

    release("L", kFiveStreets);
    ASSERT_TRUE(answered(capture, 1));
    settle();
    EXPECT_EQ(items().size(), 5u) << "the late answer fills the hidden list";
    EXPECT_FALSE(list().isVisible());

    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    capture.finish();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(labelsOf(selected), std::vector<std::string>{"Lumikintie 4, Helsinki"});
    // The first place is logged once and handed on once.
    EXPECT_EQ(countOf(capture.messages(), "autocomplete value: " + selected[0].toString()), 1u);
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(list().isVisible());
}

struct HighlightCase {
    std::string name;
    std::vector<Qt::Key> keys;
    // Example: two Downs highlight index 1, so Enter takes the second place.
    std::size_t chosen;  // index of the suggestion that Enter takes
    friend void PrintTo(const HighlightCase& c, std::ostream* out) { *out << c.name; }
};

class Highlight : public SearchBox, public testing::WithParamInterface<HighlightCase> {};

TEST_P(Highlight, EnterTakesTheHighlightedSuggestion) {
    typeAndWait("L");
    ASSERT_EQ(items().size(), 5u);
    // Recorded before the keys and Enter, because choosing empties items().
    const std::string expected = items()[GetParam().chosen].toString();
    for (Qt::Key key : GetParam().keys)
        QTest::keyClick(search->field(), key);
    TraceCapture capture;
    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    capture.finish();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].toString(), expected);
    // Index 1 is the line after "autocomplete submit value", as in
    // EnterWithSuggestionsSelectsTheFirstOnce.
    EXPECT_EQ(capture.messages().at(1), "autocomplete value: " + expected);
    EXPECT_EQ(search->field()->text(), "");
    // Choosing also removes the highlight.
    EXPECT_EQ(list().highlighted(), -1);
}

// The highlight moves over the five streets, indices 0 to 4. Nine Downs stop at 4. One Down then
// two Ups leave the list, so Enter falls back to the first place, index 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Highlight,
    testing::ValuesIn(std::vector<HighlightCase>{
        {"NoHighlightTakesTheFirst", {}, 0},
        {"DownDownTakesTheSecond", {Qt::Key_Down, Qt::Key_Down}, 1},
        {"DownStopsAtTheLast", std::vector<Qt::Key>(9, Qt::Key_Down), 4},
        {"UpMovesBack", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, 1},
        {"UpFromTheFirstLeavesTheList", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}, 0},
    }),
    [](const auto& info) { return info.param.name; });

// Two Downs highlight index 1. Typing "u" changes the text and removes the highlight. Enter then
// takes the first place of the new answer, "Lumo", and not whatever is left at index 1.
TEST_F(SearchBox, HighlightDoesNotOutliveTheText) {
    typeAndWait("L");
    QTest::keyClick(search->field(), Qt::Key_Down);
    QTest::keyClick(search->field(), Qt::Key_Down);
    ASSERT_EQ(list().highlighted(), 1);
    answers = {{"Lu", answerOf({{"Lumo"}})}};
    typeAndWait("u");
    EXPECT_EQ(list().highlighted(), -1);
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].get_label(), "Lumo");
}

// The reset button and Escape empty the field and the suggestions; the list area stays.
TEST_F(SearchBox, ResetAndEscapeEmptyTheFieldButKeepSearching) {
    // Both rounds use the same widget. The second round types "L" into the field that the first
    // round emptied, so it waits for one answer again.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "reset button");
        typeAndWait("L");
        ASSERT_EQ(items().size(), 5u);
        TraceCapture capture;
        if (escape)
            QTest::keyClick(search->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(search->resetButton(), Qt::LeftButton);
        // Taken before settle: reset and Escape log the same two lines synchronously.
        const Messages atReset = capture.messages();
        settle();
        capture.finish();
        EXPECT_EQ(search->field()->text(), "");
        EXPECT_TRUE(items().empty());
        EXPECT_TRUE(list().cards().empty());
        // Unlike Enter, reset keeps autocomplete active and the list area visible, with no cards.
        EXPECT_TRUE(search->autocompleteActive());
        EXPECT_TRUE(list().isVisible());
        EXPECT_TRUE(selected.empty());
        EXPECT_EQ(atReset, (Messages{"List cleared, updating UI", "Tapped reset, redraw UI"}));
    }
}

// The whole application in a window, with the map centre's moves recorded.
struct MapScreenWithSearch {
    // Shows the whole application, then replaces the top screen's moveMapCentre with a recorder.
    // Any centring the search triggers therefore lands in centres instead of moving the map.
    MapScreenWithSearch() {
        app.window()->resize(1000, 700);
        app.window()->show();
        settle();
        // The top screen is cast straight to the map screen; the test depends on the application
        // starting on it.
        auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
        screen->moveMapCentre = [this](const GeoPosition& centre) { centres.push_back(centre); };
        box = screen->searchWidget();
    }
    MyApp app;
    std::vector<GeoPosition> centres;
    thePeliasSearchWidget* box = nullptr;
};

TEST_F(SearchBox, ChosenPlaceCentresTheMapScreen) {
    // "K" and "Ka" answer with nothing. Since answers are appended, this makes exactly the two
    // "Kal" places listed, whatever order the answers complete in.
    answers = {{"K", answerOf({})},
               {"Ka", answerOf({})},
               {"Kal", answerOf({{"Kallio, Helsinki", 24.9, 60.2}, {"Kalasatama", 24.98, 60.19}})}};
    TraceCapture capture;
    MapScreenWithSearch screen;
    std::vector<GeoPosition>& centres = screen.centres;
    thePeliasSearchWidget* box = screen.box;

    QTest::keyClicks(box->field(), "Kal");
    ASSERT_TRUE(answered(capture, 3));
    settle();
    ASSERT_EQ(box->get_list_of_items().size(), 2u);
    // While searching, the list takes the height of the body below the field.
    EXPECT_EQ(box->height(), box->parentWidget()->height());
    QTest::keyClick(box->field(), Qt::Key_Return);
    settle();
    capture.finish();

    ASSERT_EQ(centres.size(), 1u);
    // The recorded centre is lat 60.2, lon 24.9 for the first place, "Kallio, Helsinki".
    EXPECT_EQ(centres[0], (GeoPosition{60.2, 24.9}));
    EXPECT_LT(box->height(), box->parentWidget()->height());
    const Messages messages = capture.messages();
    const auto select = std::find(messages.begin(), messages.end(), "Pelias: Select (60.2, 24.9) ");
    ASSERT_NE(select, messages.end());
    // The point-selected line must come after the select line.
    EXPECT_NE(std::find(select, messages.end(), "[Main/build] Point selected..."), messages.end());
}

// A server that sends more features than the 40 asked for gets only the first 40 listed.
TEST_F(SearchBox, ListsAtMostTheFeaturesAskedFor) {
    std::vector<Place> many;
    // 2000 features against the 40 asked for; the error line reports 2000 - 40 = 1960 dropped.
    for (int i = 0; i < 2000; ++i)
        many.push_back({"Place " + std::to_string(i)});
    answers = {{"P", answerOf(many)}};
    TraceCapture capture;
    QTest::keyClicks(search->field(), "P");
    ASSERT_TRUE(answered(capture, 1));
    settle();
    capture.finish();
    ASSERT_EQ(items().size(), 40u);
    // The first 40 are kept in server order, "Place 0" to "Place 39".
    EXPECT_EQ(labelsOf(items()).front(), "Place 0");
    EXPECT_EQ(labelsOf(items()).back(), "Place 39");
    EXPECT_EQ(cardTexts(list()).size(), 40u);
    const Messages messages = capture.messages();
    EXPECT_EQ(countOf(messages,
                      "Error: the place search answered 2000 features, more than the 40 "
                      "asked for; dropped 1960"),
              1u);
    EXPECT_EQ(countOf(messages, "Got autocomplete hint // Place 40 //"), 0u);
}

// Labels are a server's text: shown as written, never as markup.
TEST_F(SearchBox, LabelsAreShownAsPlainText) {
    // Tag-like and entity-like labels must reach the cards verbatim, with each label widget set to
    // plain text.
    const std::vector<std::string> labels = {"<b>bold</b>", "<img src=\"https://localhost/x.png\">",
                                             "Fish &amp; chips"};
    answers = {{"F", answerOf({{labels[0]}, {labels[1]}, {labels[2]}})}};
    typeAndWait("F");
    EXPECT_EQ(cardTexts(list()), labels);
    for (const QFrame* card : list().cards())
        EXPECT_EQ(card->findChild<QLabel*>()->textFormat(), Qt::PlainText);
}

// A chosen place outside the world does not move the map.
TEST_F(SearchBox, PlaceOutsideTheWorldLeavesTheMapWhereItIs) {
    // Each case puts one place outside the valid ranges: latitude 95 is over 90, -90.5 is under
    // -90, longitude 540 is over 180, and 1e308 is over both limits.
    struct Case {
        const char* name;
        double lon, lat;
    };
    for (const Case& c : std::vector<Case>{{"Huge", 1e308, 1e308},
                                           {"LatitudeOver90", 24.9, 95},
                                           {"LongitudeOver180", 540, 60.2},
                                           {"LatitudeUnderMinus90", 24.9, -90.5}}) {
        SCOPED_TRACE(c.name);
        answers = {{"X", answerOf({{"Nowhere", c.lon, c.lat}})}};
        TraceCapture capture;
        // A fresh application per case, so earlier cases leave no recorded centres.
        MapScreenWithSearch screen;
        thePeliasSearchWidget* box = screen.box;
        QTest::keyClicks(box->field(), "X");
        ASSERT_TRUE(answered(capture, 1));
        settle();
        QTest::keyClick(box->field(), Qt::Key_Return);
        settle();
        capture.finish();
        // Enter still chooses the place, but the map centre is never moved for it.
        EXPECT_TRUE(screen.centres.empty());
        const Messages messages = capture.messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) {
                                    return m.starts_with(
                                        "Error: the chosen place is outside the world: ");
                                }),
                  1);
    }
}

// Runs without the fixture: the widget sits in a plain window beside another line edit. Both the
// explicit Ctrl+F and the platform's Find sequence must move focus from that line edit to the
// search field.
TEST(SearchBoxWindow, FindKeyFocusesTheFieldFromAnywhere) {
    TraceCapture quiet;
    QWidget window;
    auto* search = new thePeliasSearchWidget([](const PeliasDataFeature&) {}, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 300);
    window.resize(600, 400);
    window.show();
    // The window is made active so that focus changes take effect before keys are sent.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    ASSERT_TRUE(runEventsUntil([&] { return other->hasFocus(); }));
    for (const QKeySequence& find :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(QKeySequence::Find)}) {
        SCOPED_TRACE(find.toString().toStdString());
        // Focus is put back on the other field each round, because the previous round moved it to
        // the search field.
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());
        QTest::keySequence(other, find);
        EXPECT_TRUE(search->field()->hasFocus());
    }
}

}  // namespace
