#include "infoserver/http/connection_limits.h"

#include <algorithm>

#include <sys/resource.h>

namespace infoserver::http {

namespace {

// Open files kept for everything but client connections: upstreams, the log, Qt's own.
constexpr int kReservedFiles = 32;

}  // namespace

ConnectionLimits ConnectionLimits::forOpenFiles(int ports) {
    ConnectionLimits limits;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return limits;
    const auto perPort =
        static_cast<int>((std::max<rlim_t>(files.rlim_cur, 2 * kReservedFiles) - kReservedFiles) /
                         static_cast<rlim_t>(std::max(ports, 1)));
    limits.maxConnections = std::min(limits.maxConnections, perPort);
    limits.maxHandshaking = std::min(limits.maxHandshaking, limits.maxConnections);
    return limits;
}

}  // namespace infoserver::http
