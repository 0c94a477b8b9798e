/*
 * Test helpers: topScreen casts the navigator's top page to the map screen type, and settle runs
 * three event-loop passes.
 */
#include "tests/app/ui/screen_test_support.h"

#include <QApplication>

#include "app/ui/main.h"
#include "app/ui/navigator.h"

IlmatieteenlaitosKartta* topScreen(const MyApp& app) {
    return qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}
