/*
 * Checks the Settings record: the values a new one starts with, and what `update` derives from a
 * window size, namely the device kind, orientation, panel sizes and font sizes, along with the
 * trace lines it writes. The window cases sit on each side of the device thresholds the data
 * shows: 789 wide is mobile and 790 is tablet, 1023 is tablet and 1024 is desktop. A square window
 * counts as portrait. A last test passes a child widget and expects the size of the window it sits
 * in.
 */
#include "app/data/settings.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;
using Orientation = Settings::Orientation;

TEST(Settings, NewRecord) {
    const Settings settings;
    // No device flag is set before the first update.
    EXPECT_FALSE(settings.isMobile || settings.isTablet || settings.isDesktop);
    EXPECT_EQ(settings.screenSize, QSizeF(0, 0));
    EXPECT_EQ(settings.screenOrientation, Orientation::portrait);
    EXPECT_EQ(settings.stationPanelSize, QSizeF(260, 500));
    EXPECT_EQ(settings.cameraPanelSize, QSizeF(260, 500));
    EXPECT_EQ(settings.titleFontSize, 20);
    EXPECT_EQ(settings.dataFontSize, 15);
}

struct WindowCase {
    std::string name;
    QSizeF window;
    // The character is compared with 'm', 't' and 'd' in turn to check each flag.
    char device;  // 'm', 't' or 'd'
    Orientation orientation;
    QSizeF station;
    QSizeF camera;
    double titleFont;
    double dataFont;
    Messages messages;
};

// The expected lines for a single update: mobile and tablet windows add a device line after the
// orientation line, and the other cases write only the landscape line.
const Messages kLandscape{"Screen orientation landscape..."};
const Messages kMobile{"Screen orientation portrait...", "Device: Mobile"};
const Messages kTablet{"Screen orientation portrait...", "Device: Tablet"};

std::vector<WindowCase> windowCases() {
    using O = Orientation;
    // The tablet camera widths are the window width less 440; for example, 1000 gives 560 and 1023
    // gives 583.
    return {
        {"DesktopPortrait",
         {1100, 1400},
         'd',
         O::portrait,
         {1100, 250},
         {1100, 1025},
         20,
         17,
         kLandscape},
        {"MobilePortraitRaised",
         {400, 800},
         'm',
         O::portrait,
         {290, 600},
         {350, 600},
         13,
         10,
         kMobile},
        {"TabletPortrait", {1000, 1300}, 't', O::portrait, {290, 600}, {560, 700}, 15, 13, kTablet},
        {"MobileLandscapeRaised",
         {700, 300},
         'm',
         O::landscape,
         {700, 250},
         {700, 250},
         20,
         17,
         kLandscape},
        {"SquareIsPortrait", {900, 900}, 't', O::portrait, {290, 600}, {460, 600}, 15, 13, kTablet},
        {"JustBelowTablet", {789, 1000}, 'm', O::portrait, {290, 600}, {350, 600}, 13, 10, kMobile},
        {"ExactlyTablet", {790, 1000}, 't', O::portrait, {290, 600}, {350, 600}, 15, 13, kTablet},
        {"JustBelowDesktop",
         {1023, 1200},
         't',
         O::portrait,
         {290, 600},
         {583, 600},
         15,
         13,
         kTablet},
        {"ExactlyDesktop",
         {1024, 768},
         'd',
         O::landscape,
         {1024, 250},
         {1024, 393},
         20,
         17,
         kLandscape},
    };
}

class SettingsUpdate : public testing::TestWithParam<WindowCase> {};

TEST_P(SettingsUpdate, DerivesEverythingFromTheWindow) {
    const WindowCase& c = GetParam();
    Settings settings;
    TraceCapture capture;
    settings.update(c.window);
    settings.update(c.window);  // the same window twice gives the same values and lines again
    capture.finish();

    EXPECT_EQ(settings.isMobile, c.device == 'm');
    EXPECT_EQ(settings.isTablet, c.device == 't');
    EXPECT_EQ(settings.isDesktop, c.device == 'd');
    EXPECT_EQ(settings.screenSize, c.window);
    EXPECT_EQ(settings.screenOrientation, c.orientation);
    EXPECT_EQ(settings.stationPanelSize, c.station);
    EXPECT_EQ(settings.cameraPanelSize, c.camera);
    EXPECT_EQ(settings.titleFontSize, c.titleFont);
    EXPECT_EQ(settings.dataFontSize, c.dataFont);
    // The expected lines are doubled because each of the two updates writes its full set.
    Messages twice = c.messages;
    twice.insert(twice.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(capture.messages(), twice);
}

INSTANTIATE_TEST_SUITE_P(Windows, SettingsUpdate, testing::ValuesIn(windowCases()),
                         [](const auto& info) { return info.param.name; });

// `update` is given the child, yet the 400 by 800 size of its parent window is what makes it
// mobile.
TEST(Settings, ReadsTheContextsWindow) {
    QWidget window;
    window.resize(400, 800);
    auto* child = new QWidget(&window);
    Settings settings;
    TraceCapture capture;
    settings.update(child);
    capture.finish();
    EXPECT_TRUE(settings.isMobile);
    EXPECT_EQ(settings.screenSize, QSizeF(400, 800));
}

}  // namespace
