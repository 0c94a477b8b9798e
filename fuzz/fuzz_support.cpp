#include "fuzz/fuzz_support.h"

#include <QApplication>

#include "kvorlog/src/kvorlog_base.h"
#include "tests/support/closed_addresses.h"

void quietFuzzing() {
    logFilterDisable = {""};  // every caller matches the empty fragment
    pointServerAddressesAtAClosedPort();
}

void startQtApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed, as the objects the targets keep in it: at exit Qt's own globals are gone.
    static const QApplication* application = new QApplication(argc, argv);
    (void)application;
}

HeaderAndBody splitFirstLine(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, end), input.substr(end + 1)};
}
