// The map screen when the information server cannot be reached.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>

#include "app/dialog_overlay.h"
#include "app/main.h"
#include "app/navigator.h"
#include "tests/support/event_wait.h"
#include "tests/support/trace_capture.h"

namespace {

TEST(MapScreenOffline, ShowsTheMapWithoutMarkersAndTapsGiveANotice) {
    TraceCapture capture;
    MyApp app;
    app.window()->show();
    auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
    // The loop waits until the first "Error: " line, which marks the failed fetch, before looking
    // at the sets.
    ASSERT_TRUE(runEventsUntil([&] {
        const auto messages = capture.messages();
        return std::any_of(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.starts_with("Error: "); });
    }));
    // With no answer applied, both sets remain empty.
    EXPECT_TRUE(screen->weatherStations()->entries().empty());
    EXPECT_TRUE(screen->cameraStations()->entries().empty());

    // A tap with no data opens a single dialog holding the "noDataNotice" label, and the tap is
    // still traced.
    screen->onMapTapped({60.2, 24.9});
    QApplication::processEvents();
    capture.finish();
    const auto messages = capture.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[Main/build] Tapped on map at (60.2, 24.9) ..."),
              messages.end());
    ASSERT_EQ(app.navigator()->dialogs().size(), 1u);
    auto* notice = app.navigator()->dialogs().back()->findChild<QLabel*>("noDataNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "No weather data yet.");
}

}  // namespace
