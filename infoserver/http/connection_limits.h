#pragma once

// What one listening port lets its clients hold: connections, handshakes, idle time and the size
// of a request.

#include <QtGlobal>
#include <chrono>

namespace infoserver::http {

struct ConnectionLimits {
    // Limits for `ports` listening ports within the process's limit of open files, so that
    // accepting never fails for want of them.
    [[nodiscard]] static ConnectionLimits forOpenFiles(int ports);

    std::chrono::milliseconds idleTimeout{10000};
    int maxHandshaking = 1024;   // further connections are closed at once
    int maxConnections = 16384;  // in handshake or not; beyond it, accepting waits
    int maxPerAddress = 64;      // connections of one client address, in handshake or not
    qint64 maxHeadBytes = 64 * 1024;
    qint64 maxBodyBytes = 64 * 1024;
};

}  // namespace infoserver::http
