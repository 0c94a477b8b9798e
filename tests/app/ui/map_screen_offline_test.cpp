// The map screen when the information server cannot be reached.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/ui/dialog_overlay.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "tests/support/event_wait.h"
#include "tests/support/trace_capture.h"

namespace {

TEST(MapScreenOffline, ShowsTheMapWithoutMarkersAndTapsGiveANotice) {
    TraceCapture capture;
    MyApp app;
    app.window()->show();
    auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
    // The failed load is reported through events, so the test pumps them until a line starting
    // "Error: " appears. If none does, the assertion stops the test.
    ASSERT_TRUE(runEventsUntil([&] {
        const auto messages = capture.messages();
        return std::any_of(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.starts_with("Error: "); });
    }));
    EXPECT_TRUE(screen->weatherStations()->entries().empty());
    EXPECT_TRUE(screen->cameraStations()->entries().empty());

    // The tap position is latitude first; the trace prints it back as "(60.2, 24.9)".
    screen->onMapTapped({60.2, 24.9});
    QApplication::processEvents();
    capture.finish();
    const auto messages = capture.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[Main/build] Tapped on map at (60.2, 24.9) ..."),
              messages.end());
    // Both station sets are empty, so the tap opens one dialog holding only the notice.
    ASSERT_EQ(app.navigator()->dialogs().size(), 1u);
    auto* notice = app.navigator()->dialogs().back()->findChild<QLabel*>("noDataNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "No weather data yet.");
}

// While one of the two sets is empty a tap opens no panel, only the notice: half a panel would
// pass for the weather at the point.
TEST(MapScreenOffline, TapWhileOneSetIsEmptyGivesTheNoticeOnly) {
    // One answer holds a station but no cameras; the other holds a camera but no stations.
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"only_stations", R"({"stations": {"Kumpula": {"location": [24.96, 60.2],
                              "Air temperature": {"value": -3.3, "units": "degC"}}}})"},
        {"only_cameras", R"({"cameras": [{"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
                             "properties": {"name": "vt1_Helsinki", "presets": []}}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture quiet;
        // Each case builds its own app, so the answer from the first case cannot leak into the
        // second.
        MyApp app;
        app.window()->show();
        auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
        screen->updateRawMap(Json::parse(c.answer));
        QApplication::processEvents();
        quiet.finish();
        // Exactly one of the two sets must be empty; otherwise the case would not test what it
        // names.
        ASSERT_NE(screen->weatherStations()->entries().empty(),
                  screen->cameraStations()->entries().empty());
        screen->onMapTapped({60.2, 24.9});
        // The dialog is checked only after three rounds of event processing, so work that the tap
        // queues, and work that this queues in turn, has run first.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ASSERT_EQ(app.navigator()->dialogs().size(), 1u);
        DialogOverlay* overlay = app.navigator()->dialogs().back();
        auto* notice = overlay->findChild<QLabel*>("noDataNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(), "No weather data yet.");
        // "saatietoColumn" is absent: no panel is built beside the notice.
        EXPECT_EQ(overlay->findChild<QWidget*>("saatietoColumn"), nullptr);
    }
}

// The alert box of the nearest-weather panel takes the size of its content, as far as the
// window's insets allow, in the middle of the window.
TEST(MapScreenOffline, AlertBoxTakesTheSizeOfItsContent) {
    // One station and one camera, so both sets are non-empty and the tap builds the panel.
    const char* feed = R"({
      "stations": {"Kumpula": {"location": [24.96, 60.2],
                               "Air temperature": {"value": -3.3, "units": "degC"}}},
      "cameras": [{"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
                   "properties": {"name": "vt1_Helsinki", "presets": [{"id": "C0100"}]}}]
    })";
    struct Case {
        const char* name;
        QSize window;
        bool data;
    };
    // Notice and panel are each tried at a desktop width of 1200 and a mobile width of 700, both
    // 900 high.
    for (const Case& c :
         {Case{"NoticeDesktop", {1200, 900}, false}, Case{"NoticeMobile", {700, 900}, false},
          Case{"PanelDesktop", {1200, 900}, true}, Case{"PanelMobile", {700, 900}, true}}) {
        SCOPED_TRACE(c.name);
        TraceCapture quiet;
        MyApp app;
        app.window()->resize(c.window);
        app.window()->show();
        auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
        if (c.data)
            screen->updateRawMap(Json::parse(feed));
        QApplication::processEvents();
        screen->onMapTapped({60.2, 24.9});
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ASSERT_EQ(app.navigator()->dialogs().size(), 1u);
        DialogOverlay* overlay = app.navigator()->dialogs().back();
        auto* box = overlay->findChild<DialogBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(overlay->findChild<QLabel*>("noDataNotice") != nullptr, !c.data);

        // The area the box may use is the overlay shrunk by the horizontal inset on the left and
        // right and the vertical inset on the top and bottom.
        const QRect allowed =
            overlay->rect().adjusted(DialogBox::kInsetHorizontal, DialogBox::kInsetVertical,
                                     -DialogBox::kInsetHorizontal, -DialogBox::kInsetVertical);
        // The box's top-left is mapped into overlay coordinates, so `placed` can be compared with
        // `allowed`.
        const QRect placed(box->mapTo(overlay, QPoint(0, 0)), box->size());
        EXPECT_TRUE(allowed.contains(placed));
        // Expected size: the size hint, grown to at least the minimum size, then capped to the
        // allowed area. A hint wider than the allowed width gives exactly the allowed width.
        EXPECT_EQ(box->size(),
                  box->sizeHint().expandedTo(box->minimumSize()).boundedTo(allowed.size()));
        // A tolerance of 1 allows for the pixel lost to integer halving when the spare space is
        // odd.
        EXPECT_NEAR(placed.center().x(), overlay->rect().center().x(), 1);
        EXPECT_NEAR(placed.center().y(), overlay->rect().center().y(), 1);
        if (!c.data) {
            // A one-line notice in a small box.
            EXPECT_LT(box->width(), 400);
            EXPECT_LT(box->height(), 200);
        } else if (c.window.width() >= 1024) {
            // The table and the camera box are as wide as the window: the insets narrow them.
            EXPECT_EQ(box->width(), allowed.width());
        }
    }
}

// The tap dialog's box is a desktop alert box: its content padded (24 at the sides and below, 20
// above), and "X" in a row of its own under it, at the bottom right, 8 from the box's edges.
TEST(MapScreenOffline, AlertBoxHasItsActionInARowOfItsOwnAtTheBottomRight) {
    // The camera has no presets here, unlike the previous test.
    const char* feed = R"({
      "stations": {"Kumpula": {"location": [24.96, 60.2],
                               "Air temperature": {"value": -3.3, "units": "degC"}}},
      "cameras": [{"id": "C01", "geometry": {"coordinates": [24.95, 60.19]},
                   "properties": {"name": "vt1_Helsinki", "presets": []}}]
    })";
    for (const bool data : {false, true}) {
        SCOPED_TRACE(data ? "Panel" : "Notice");
        TraceCapture quiet;
        MyApp app;
        app.window()->resize(1200, 900);
        app.window()->show();
        auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
        if (data)
            screen->updateRawMap(Json::parse(feed));
        QApplication::processEvents();
        screen->onMapTapped({60.2, 24.9});
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ASSERT_EQ(app.navigator()->dialogs().size(), 1u);
        auto* box = app.navigator()->dialogs().back()->findChild<DialogBox*>();
        ASSERT_NE(box, nullptr);
        auto* close = box->findChild<QPushButton*>("closeDialog");
        ASSERT_NE(close, nullptr);
        QWidget* content = nullptr;
        // The content is taken to be the box's last direct child widget other than the close
        // button.
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != close)
                content = child;
        }
        ASSERT_NE(content, nullptr);
        const QRect inner = content->geometry();
        const QRect action = close->geometry();
        // QRect::right() is left + width - 1. So box->width() - 1 - right() is the gap to the
        // box's right edge: 24 for the content and 8 for the button.
        EXPECT_EQ(inner.left(), 24);
        EXPECT_EQ(inner.top(), 20);
        EXPECT_EQ(box->width() - 1 - inner.right(), 24);
        EXPECT_EQ(box->width() - 1 - action.right(), 8);
        EXPECT_EQ(box->height() - 1 - action.bottom(), 8);
        // Below the content's padding, not within it.
        EXPECT_EQ(action.top() - inner.bottom() - 1, 24 + 8);
    }
}

}  // namespace
