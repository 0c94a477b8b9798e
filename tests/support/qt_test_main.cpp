// main() of test programs that need Qt: every server address closed, one QApplication for the
// whole run (widgets are real, under QT_QPA_PLATFORM=offscreen), then every test.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/closed_addresses.h"

int main(int argc, char** argv) {
    pointServerAddressesAtAClosedPort();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
