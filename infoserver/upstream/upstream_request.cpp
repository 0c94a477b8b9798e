/*
 * Builds each upstream request on a copy of the default TLS configuration with the extra CA
 * certificates added, so the system CAs stay, and with a fixed User-Agent and a header naming the
 * server.
 */
#include "infoserver/upstream/upstream_request.h"

#include <QSslConfiguration>

namespace infoserver::upstream {

QNetworkRequest upstreamRequest(const QUrl& url,
                                const QList<QSslCertificate>& extraCaCertificates) {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(extraCaCertificates);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Kelivisio-infoserver/1.0");
    // Digitraffic asks its users to name themselves.
    request.setRawHeader("Digitraffic-User", "Kelivisio/infoserver");
    return request;
}

}  // namespace infoserver::upstream
