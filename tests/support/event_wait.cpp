/*
 * Runs the Qt event loop in tests until a condition holds or a deadline passes, and points the
 * client's extra-CA setting at the test CA.
 */
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "tests/support/https_test_server.h"

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    QDeadlineTimer deadline(guard);
    QTimer wake;  // so that waiting for events also wakes to look at the guard
    // Fires every 50 ms, so WaitForMoreEvents returns and the deadline is checked even when
    // nothing else happens.
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void trustTestCa() {
    qputenv("KELIVISIO_EXTRA_CA_CERTS", HttpsTestServer::caCertificatePath().toUtf8());
}
