/*
 * Loopback HTTPS test server: it loads the localhost certificate and key from the fixtures,
 * listens on a port the kernel picks, and for each request records the method, URL, headers and a
 * connection number before handing a responder to the test's handler. Tests read these records
 * through requests() once the event loop has delivered the request.
 */
#include "tests/support/https_test_server.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <stdexcept>

QByteArray HttpsTestServer::SeenRequest::header(const QByteArray& name) const {
    // Linear scan in which the first match wins; an empty QByteArray comes back when no header
    // matches.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpsTestServer::HttpsTestServer(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), mHandler(std::move(handler)) {
    sslSetup(QSslCertificate(tlsFile("localhost.pem")),
             QSslKey(tlsFile("localhost.key"), QSsl::Ec));
    // Port 0 lets the kernel choose; a return of 0 is taken as failure and throws.
    mPort = listen(QHostAddress::LocalHost, 0);
    if (mPort == 0)
        throw std::runtime_error("test server cannot listen");
}

QString HttpsTestServer::url(const QString& path) const {
    return QStringLiteral("https://localhost:%1%2").arg(mPort).arg(path);
}

QByteArray HttpsTestServer::tlsFile(const char* leaf) {
    QFile file(QString(KELIVISIO_FIXTURES) + "/tls/" + leaf);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test TLS file");
    return file.readAll();
}

QString HttpsTestServer::caCertificatePath() {
    return QString(KELIVISIO_FIXTURES) + "/tls/test-ca.pem";
}

bool HttpsTestServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QByteArray method;
    switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            method = "GET";
            break;
        case QHttpServerRequest::Method::Head:
            method = "HEAD";
            break;
        case QHttpServerRequest::Method::Post:
            method = "POST";
            break;
        // Any method other than these three is recorded as "OTHER".
        default:
            method = "OTHER";
            break;
    }
    // Numbered on the socket itself: a later socket may take the address of one that went.
    constexpr const char* kConnectionProperty = "testServerConnection";
    if (!socket->property(kConnectionProperty).isValid())
        socket->setProperty(kConnectionProperty, ++mConnections);
    mRequests.push_back(
        {method, request.url(), request.headers(), socket->property(kConnectionProperty).toInt()});
    QHttpServerResponder responder = makeResponder(request, socket);
    mHandler(request, responder);
    // Returning true marks the request as handled, so missingHandler, which does nothing, is not
    // reached for it.
    return true;
}

void HttpsTestServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}
