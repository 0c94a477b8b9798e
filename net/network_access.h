#pragma once

// The program's QNetworkAccessManagers: one for map tiles, which the tile layer gives a disk
// cache, and without any cache one for everything else (pictures) and one for each request that
// wants a connection of its own (the feed, the place search), so that no cache can ever answer
// for the server. Every request made through any of them verifies TLS against the system's CA
// certificates plus those of KELIVISIO_EXTRA_CA_CERTS; nothing turns the verification off.

#include <QNetworkAccessManager>

namespace net {

// Each is created on first use as a child of the application object, which must exist.
[[nodiscard]] QNetworkAccessManager& networkAccessManager();
[[nodiscard]] QNetworkAccessManager& tileNetworkAccessManager();
// A new manager for one request that wants a connection of its own (the feed, the place
// search). Qt keeps connections alive per manager and host, and does not close one after a
// request that says "Connection: close"; a manager of its own gives the request a connection that
// nothing else has used or will use. The caller deletes it once the request is done.
[[nodiscard]] QNetworkAccessManager* singleRequestNetworkAccessManager();

}  // namespace net
