/*
 * Turns SIGTERM and SIGINT into a normal quit of the Qt event loop: the handler only writes one
 * byte into one end of a socket pair, and a notifier on the other end, run by the event loop,
 * reads it and calls QCoreApplication::quit. Call it once the application object exists, since the
 * notifier is its child.
 */
#include "app/ui/quit_on_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace {

int gSignalPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the event loop through the pipe.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

void quitApplicationOnTerminationSignals() {
    // A second call returns at once, so the pair, notifier and handlers are set up only once.
    if (gSignalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(gSignalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
