// main() of test programs without Qt widgets: every server address closed, then every test.

#include <gtest/gtest.h>

#include "tests/support/closed_addresses.h"

int main(int argc, char** argv) {
    pointServerAddressesAtAClosedPort();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
