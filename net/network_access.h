#pragma once

// The program's one QNetworkAccessManager. Every request made through it verifies TLS against
// the system's CA certificates plus those of KELIVISIO_EXTRA_CA_CERTS; nothing turns the
// verification off. The tile layer takes it as it is; the GETs of http_get use it too.

#include <QNetworkAccessManager>

namespace net {

// Created on first use as a child of the application object, which must exist.
[[nodiscard]] QNetworkAccessManager& networkAccessManager();

}  // namespace net
