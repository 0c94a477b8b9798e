// The dialogs of the map screen are modal for the keyboard as for the mouse: while one is open,
// typing reaches neither the search box (no Pelias request) nor the map (no move), Ctrl+F does not
// reach the field, Tab stays in the dialog, Escape closes it, and the focus goes back to where it
// was. Against a real HTTPS server on loopback that plays Pelias.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/app_bar.h"
#include "app/ui/dialog_overlay.h"
#include "app/ui/drawer_host.h"
#include "app/ui/main.h"
#include "app/ui/marker_layers.h"
#include "app/ui/navigator.h"
#include "app/ui/pelias_search.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "net/run_settings.h"
#include "routing_services/kvor_web_settings.h"
#include "tests/support/event_wait.h"
#include "tests/support/https_test_server.h"
#include "tests/support/pelias_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

const bool kTrustTestCa = (trustTestCa(), true);

const char* kFeed = R"({
  "stations": {"Helsinki Kumpula": {"location": [24.94, 60.17],
                                    "Air temperature": {"value": -3.3, "units": "degC"}}},
  "cameras": [{"id": "C01", "geometry": {"coordinates": [24.95, 60.18]},
               "properties": {"name": "vt1_Helsinki", "presets": [{"id": "C0100"}]}}]
})";

// The ways a dialog opens over the map screen.
enum class Dialog { NearestPanel, StationMarker, CameraMarker };
// Where the focus is when it opens.
enum class FocusBefore { SearchField, Map };

struct Case {
    std::string name;
    Dialog dialog;
    FocusBefore focus;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const auto& [dialogName, dialog] : {std::pair{"NearestPanel", Dialog::NearestPanel},
                                             std::pair{"StationMarker", Dialog::StationMarker},
                                             std::pair{"CameraMarker", Dialog::CameraMarker}}) {
        for (const auto& [focusName, focus] :
             {std::pair{"FromSearchField", FocusBefore::SearchField},
              std::pair{"FromMap", FocusBefore::Map}}) {
            all.push_back({std::string(dialogName) + focusName, dialog, focus});
        }
    }
    return all;
}

bool anyStartsWith(const Messages& messages, const std::string& head) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.starts_with(head); });
}

class MapScreenDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pelias = &peliasTestServer([](const QHttpServerRequest&, QHttpServerResponder& responder) {
            responder.write(QByteArray(R"({"type": "FeatureCollection", "features": []})"),
                            "application/json");
        });
    }

    void SetUp() override {
        TraceCapture quiet;
        app = std::make_unique<MyApp>();
        window = app->window();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        screen = qobject_cast<IlmatieteenlaitosKartta*>(app->navigator()->top());
        screen->updateRawMap(Json::parse(kFeed));
        ASSERT_TRUE(runEventsUntil([&] { return screen->searchWidget()->list() != nullptr; }));
        settle();
    }

    void TearDown() override {
        TraceCapture quiet;
        app.reset();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // A key as the platform delivers it: to the focus widget of the active window.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : window, static_cast<Qt::Key>(key), modifiers);
    }
    void typeText(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target != nullptr ? target : window, *c);
        }
    }

    void open(Dialog dialog) {
        switch (dialog) {
            case Dialog::NearestPanel:
                screen->onMapTapped({60.17, 24.94});
                break;
            case Dialog::StationMarker:
                screen->weatherStations()->get_marker_layer(screen)->tapFace(0, screen->mapView());
                break;
            case Dialog::CameraMarker:
                screen->cameraStations()->get_marker_layer(screen)->tapFace(0, screen->mapView());
                break;
        }
        settle();
    }

    std::vector<std::string> peliasTexts() const {
        std::vector<std::string> texts;
        for (const auto& request : pelias->requests())
            texts.push_back(
                QUrlQuery(request.url).queryItemValue("text", QUrl::FullyDecoded).toStdString());
        return texts;
    }

    static inline HttpsTestServer* pelias = nullptr;
    std::unique_ptr<MyApp> app;
    QWidget* window = nullptr;
    IlmatieteenlaitosKartta* screen = nullptr;
};

class ModalDialogs : public MapScreenDialogs, public testing::WithParamInterface<Case> {};

TEST_P(ModalDialogs, NothingBehindTakesTheKeyboardAndFocusComesBack) {
    const Case& c = GetParam();
    QLineEdit* field = screen->searchWidget()->field();
    mapview::MapController* map = screen->mapController();
    const std::size_t requestsBefore = pelias->requests().size();

    // Without a dialog the keys do reach the field: one request.
    TraceCapture typed;
    field->setFocus();
    typeText("h");
    typed.finish();
    ASSERT_TRUE(anyStartsWith(typed.messages(), "AutoComplete for string // h //"));
    QWidget* before = field;
    if (c.focus == FocusBefore::Map) {
        before = screen->mapView();
        before->setFocus();
    }
    ASSERT_EQ(QApplication::focusWidget(), before);
    const mapview::Camera camera = map->camera();

    // What happens while the dialog is open; checked once the capture gives the output back.
    TraceCapture capture;
    open(c.dialog);
    const std::size_t dialogsOpen = app->navigator()->dialogs().size();
    DialogOverlay* dialog =
        app->navigator()->dialogs().empty() ? nullptr : app->navigator()->dialogs().back();
    QWidget* close = dialog != nullptr ? dialog->findChild<QPushButton*>("closeDialog") : nullptr;
    QWidget* focusedOnOpen = QApplication::focusWidget();
    std::vector<std::string> focusLeft;  // the keys after which the focus was outside
    const auto checkFocus = [&](const std::string& name) {
        if (dialog == nullptr || !dialog->isAncestorOf(QApplication::focusWidget()))
            focusLeft.push_back(name);
    };
    const auto pressInside = [&](const std::string& name, int key,
                                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(key, modifiers);
        checkFocus(name);
    };
    // Keys that would search, or move or zoom the map, none undoing another.
    for (const char* text : {"e", "l", "+"}) {
        typeText(text);
        checkFocus(text);
    }
    pressInside("Left", Qt::Key_Left);
    pressInside("Up", Qt::Key_Up);
    pressInside("PageUp", Qt::Key_PageUp);
    pressInside("Plus", Qt::Key_Plus);
    pressInside("Backspace", Qt::Key_Backspace);
    pressInside("Ctrl+F", Qt::Key_F, Qt::ControlModifier);
    typeText("x");
    checkFocus("x");
    for (int i = 0; i < 5; ++i)
        pressInside("Tab " + std::to_string(i), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i)
        pressInside("Backtab " + std::to_string(i), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    const std::size_t dialogsAfterKeys = app->navigator()->dialogs().size();
    const mapview::Camera cameraWhileOpen = map->camera();
    const bool animating = map->isAnimating();
    // Escape closes it as "X" does.
    press(Qt::Key_Escape);
    settle();
    capture.finish();

    ASSERT_EQ(dialogsOpen, 1u);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(focusedOnOpen, close);  // the focus moved onto "X"
    EXPECT_EQ(focusLeft, std::vector<std::string>{});
    EXPECT_EQ(dialogsAfterKeys, 1u);
    EXPECT_FALSE(anyStartsWith(capture.messages(), "AutoComplete for string"));
    EXPECT_EQ(field->text(), "h");
    EXPECT_EQ(cameraWhileOpen, camera);
    EXPECT_FALSE(animating);
    EXPECT_TRUE(app->navigator()->dialogs().empty());
    EXPECT_EQ(QApplication::focusWidget(), before);  // the focus is back
    EXPECT_EQ(map->camera(), camera);

    // Ctrl+F reaches the field again, and the server saw only what was typed outside the dialog.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    field->end(false);
    typeText("i");
    ASSERT_TRUE(runEventsUntil([&] { return pelias->requests().size() >= requestsBefore + 2; }));
    settle();
    std::vector<std::string> texts = peliasTexts();
    texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(requestsBefore));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"h", "hi"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModalDialogs, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The side drawer is as modal as the dialogs: while it is open, keys, shortcuts, presses and the
// wheel reach nothing behind it; the focus is on its entry; Escape closes it and the focus goes
// back to where it was.
TEST_F(MapScreenDialogs, DrawerTakesTheKeyboardAndGivesTheFocusBack) {
    QLineEdit* field = screen->searchWidget()->field();
    mapview::MapController* map = screen->mapController();
    DrawerHost* drawer = screen->drawerHost();
    for (const auto& [name, focusMap] :
         {std::pair{"FromSearchField", false}, std::pair{"FromMap", true}}) {
        SCOPED_TRACE(name);
        QWidget* before = field;
        if (focusMap)
            before = screen->mapView();
        before->setFocus();
        map->rotateTo(30);
        const mapview::Camera camera = map->camera();
        const std::string textBefore = field->text().toStdString();

        TraceCapture capture;
        screen->appBar()->drawerButton()->click();
        settle();
        const bool opened = drawer->isOpen();
        QWidget* focusedOnOpen = QApplication::focusWidget();
        std::vector<std::string> focusLeft;
        const auto checkFocus = [&](const std::string& key) {
            if (!drawer->isAncestorOf(QApplication::focusWidget()))
                focusLeft.push_back(key);
        };
        for (const char* text : {"e", "l", "+"}) {
            typeText(text);
            checkFocus(text);
        }
        for (const auto& [key, code] :
             {std::pair{"Left", Qt::Key_Left}, std::pair{"Up", Qt::Key_Up},
              std::pair{"PageUp", Qt::Key_PageUp}, std::pair{"Backspace", Qt::Key_Backspace},
              std::pair{"Tab", Qt::Key_Tab}, std::pair{"Tab again", Qt::Key_Tab}}) {
            press(code);
            checkFocus(key);
        }
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        checkFocus("Backtab");
        press(Qt::Key_F, Qt::ControlModifier);
        checkFocus("Ctrl+F");
        // A wheel over the map and a click on "Reset rotate", sent to them as if nothing lay
        // over them (the window would give them to the drawer's barrier).
        const QPointF middle(screen->mapView()->width() / 2.0, screen->mapView()->height() / 2.0);
        QWheelEvent wheel(middle, screen->mapView()->mapToGlobal(middle), {}, {0, -120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen->mapView(), &wheel);
        QPushButton* reset = screen->resetRotateButton();
        const QPointF inReset(reset->width() / 2.0, reset->height() / 2.0);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, inReset, reset->mapToGlobal(inReset), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(reset, &event);
        }
        settle();
        const bool stillOpen = drawer->isOpen();
        const mapview::Camera cameraWhileOpen = map->camera();
        press(Qt::Key_Escape);
        settle();
        capture.finish();

        ASSERT_TRUE(opened);
        EXPECT_EQ(focusedOnOpen, drawer->drawer()->findChild<QListWidget*>("drawerEntries"));
        EXPECT_EQ(focusLeft, std::vector<std::string>{});
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(anyStartsWith(capture.messages(), "AutoComplete for string"));
        EXPECT_EQ(field->text().toStdString(), textBefore);
        EXPECT_EQ(cameraWhileOpen, camera);
        EXPECT_FALSE(drawer->isOpen());
        EXPECT_EQ(QApplication::focusWidget(), before);
        EXPECT_EQ(app->navigator()->pages().size(), 1u);
    }
}

// Enter and Space on the drawer's entry each open a new map screen, as a tap does.
TEST_F(MapScreenDialogs, DrawerEntryOpensAScreenOnEnterOrSpace) {
    for (const auto& [name, key] :
         {std::pair{"Enter", Qt::Key_Return}, std::pair{"Space", Qt::Key_Space}}) {
        SCOPED_TRACE(name);
        TraceCapture quiet;
        auto* top = qobject_cast<IlmatieteenlaitosKartta*>(app->navigator()->top());
        const std::size_t pages = app->navigator()->pages().size();
        top->searchWidget()->field()->setFocus();
        top->appBar()->drawerButton()->click();
        settle();
        ASSERT_TRUE(top->drawerHost()->isOpen());
        press(key);
        settle();
        EXPECT_EQ(app->navigator()->pages().size(), pages + 1);
    }
}

// A dialog over a dialog: the lower one takes nothing while the upper one is open, and each
// close gives the focus back one step.
TEST_F(MapScreenDialogs, NestedDialogsGiveTheFocusBackStepByStep) {
    QLineEdit* field = screen->searchWidget()->field();
    field->setFocus();
    TraceCapture capture;
    open(Dialog::NearestPanel);
    DialogOverlay* lower = app->navigator()->dialogs().back();
    QWidget* lowerClose = QApplication::focusWidget();
    const bool lowerHasFocus = lower->isAncestorOf(lowerClose);
    open(Dialog::StationMarker);
    DialogOverlay* upper = app->navigator()->dialogs().back();
    QWidget* upperFocus = QApplication::focusWidget();
    bool focusStayedUp = true;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        focusStayedUp = focusStayedUp && upper->isAncestorOf(QApplication::focusWidget());
    }
    press(Qt::Key_Escape);
    settle();
    const std::size_t openAfterOne = app->navigator()->dialogs().size();
    QWidget* focusAfterOne = QApplication::focusWidget();
    press(Qt::Key_Escape);
    settle();
    capture.finish();

    EXPECT_TRUE(lowerHasFocus);
    EXPECT_NE(upper, lower);
    EXPECT_TRUE(upper->isAncestorOf(upperFocus));
    EXPECT_TRUE(focusStayedUp);
    EXPECT_EQ(openAfterOne, 1u);
    EXPECT_EQ(focusAfterOne, lowerClose);
    EXPECT_TRUE(app->navigator()->dialogs().empty());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

}  // namespace
