#include "tests/support/closed_addresses.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int reservedPort = 0;

// Binds a TCP socket to `address` and leaves it open without listening: the port stays ours,
// nothing else can serve on it, and connections to it are refused. Gives the descriptor or -1.
int bindWithoutListening(const sockaddr* address, socklen_t length) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, address, length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port that the kernel picks on 127.0.0.1 and that is also free on ::1 ("localhost" may
// resolve to either). On a machine without IPv6 the IPv4 half is enough.
int reserveClosedPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int fd4 = bindWithoutListening(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
        socklen_t length = sizeof v4;
        if (fd4 < 0 || ::getsockname(fd4, reinterpret_cast<sockaddr*>(&v4), &length) != 0)
            return 0;
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = v4.sin_port;
        if (bindWithoutListening(reinterpret_cast<sockaddr*>(&v6), sizeof v6) >= 0 ||
            errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL)
            return ntohs(v4.sin_port);
        ::close(fd4);  // taken on ::1: try another
    }
    return 0;
}

}  // namespace

void pointServerAddressesAtAClosedPort() {
    reservedPort = reserveClosedPort();
    if (reservedPort == 0) {
        std::perror("no free loopback port for the server addresses of the tests");
        std::exit(1);
    }
    const std::string port = std::to_string(reservedPort);
    const std::string url = "https://localhost:" + port;
    ::setenv("KELIVISIO_INFO_API_URL", url.c_str(), 1);
    ::setenv("KELIVISIO_TILE_URL", url.c_str(), 1);
    ::setenv("KELIVISIO_ROUTING_HOST", "localhost", 1);
    ::setenv("KELIVISIO_PELIAS_PORT", port.c_str(), 1);
}

int closedLoopbackPort() {
    return reservedPort;
}
