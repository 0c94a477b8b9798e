#pragma once

// The requests of the server to its upstreams.

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>

namespace infoserver::upstream {

// A request of the server to an upstream: trusting the extra CAs besides the system's, and
// naming the server as Digitraffic asks its users to.
[[nodiscard]] QNetworkRequest upstreamRequest(const QUrl& url,
                                              const QList<QSslCertificate>& extraCaCertificates);

}  // namespace infoserver::upstream
