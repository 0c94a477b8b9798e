// The display settings: derived from the window's logical size at each build of a view.

#include <QWidget>
#include <algorithm>

#include "app/data/settings.h"
#include "app/ui/main.h"
#include "kvorlog/src/kvorlog_base.h"

Settings& Settings::of(const QWidget* context) {
    // The application's record when context lies under a MyApp; otherwise one static shared by all
    // such callers.
    if (MyApp* app = MyApp::of(context))
        return app->settings();
    // A view shown outside the application's window (a test) still gets one shared record.
    static Settings detached;
    return detached;
}

namespace {

constexpr double kTabletMinWidth = 790;
constexpr double kDesktopMinWidth = 1024;

// Raises a value to a minimum; a NaN passes unchanged.
double atLeast(double value, double minimum) {
    return value < minimum ? minimum : value;
}

}  // namespace

void Settings::update(const QWidget* context) {
    // A null or windowless context gives 0x0, which classes as mobile and portrait.
    const QWidget* window = context != nullptr ? context->window() : nullptr;
    update(window != nullptr ? QSizeF(window->size()) : QSizeF(0, 0));
}

void Settings::update(QSizeF windowSize) {
    // All three flags are cleared so that exactly one is set below; a NaN width fails both tests
    // and counts as desktop.
    isMobile = false;
    isTablet = false;
    isDesktop = false;
    screenSize = windowSize;
    const double width = windowSize.width();
    // A width of 789 is mobile, 790 to 1023 tablet, 1024 desktop.
    if (width < kTabletMinWidth) {
        isMobile = true;
    } else if (width < kDesktopMinWidth) {
        isTablet = true;
    } else {
        isDesktop = true;
    }
    // A square window counts as portrait.
    screenOrientation =
        width > windowSize.height() ? Orientation::landscape : Orientation::portrait;
    update_widget_sizes();
}

void Settings::update_widget_sizes() {
    // Desktop always takes the landscape sizes, even in a tall window; mobile and tablet follow
    // the orientation.
    if (isDesktop || screenOrientation == Orientation::landscape) {
        traceMe("Screen orientation landscape...");
        update_widget_sizes_landscape();
    } else {
        traceMe("Screen orientation portrait...");
        update_widget_sizes_portrait();
    }
}

void Settings::update_widget_sizes_landscape() {
    const double width = screenSize.width();
    const double height = screenSize.height();
    titleFontSize = 20;
    dataFontSize = 17;
    stationPanelSize = QSizeF(width, 250);
    // A window 800 tall gives 800 - 125 - 250 = 425; any window under 625 tall keeps 250.
    cameraPanelSize = QSizeF(width, atLeast(height - 125 - 250, 250));
}

void Settings::update_widget_sizes_portrait() {
    const double width = screenSize.width();
    const double height = screenSize.height();
    stationPanelSize = QSizeF(290, 600);
    // A 1000x900 window gives 1000 - 290 - 150 = 560 wide and, as 900 - 600 = 300 is too small,
    // 600 tall.
    cameraPanelSize = QSizeF(atLeast(width - 290 - 150, 350), atLeast(height - 600, 600));
    // Only portrait sets font sizes by device; landscape sets the same sizes for all.
    if (isMobile) {
        traceMe("Device: Mobile");
        titleFontSize = 13;
        dataFontSize = 10;
    } else {
        traceMe("Device: Tablet");
        titleFontSize = 15;
        dataFontSize = 13;
    }
}
