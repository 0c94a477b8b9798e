#pragma once

// The program's two QNetworkAccessManagers: one for map tiles, which the tile layer gives a disk
// cache, and one without any cache for everything else (feeds, pictures, place search), so that
// no cache can ever answer for the server. Every request made through either verifies TLS
// against the system's CA certificates plus those of KELIVISIO_EXTRA_CA_CERTS; nothing turns the
// verification off.

#include <QNetworkAccessManager>

namespace net {

// Each is created on first use as a child of the application object, which must exist.
[[nodiscard]] QNetworkAccessManager& networkAccessManager();
[[nodiscard]] QNetworkAccessManager& tileNetworkAccessManager();

}  // namespace net
