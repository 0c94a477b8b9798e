// The test server itself: a client that trusts the test CA gets its answers; one that does not
// is refused, so tests that pass through it really exercise TLS verification.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "tests/support/https_test_server.h"

namespace {

QNetworkReply::NetworkError fetch(const QString& url, bool trustTestCa, QByteArray* body) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (trustTestCa) {
        tls.addCaCertificates(HttpsTestServer::caCertificatePath());
    }
    request.setSslConfiguration(tls);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *body = reply->readAll();
    reply->deleteLater();
    return reply->error();
}

TEST(HttpsTestServer, ServesOverVerifiedTls) {
    HttpsTestServer server([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        responder.write(QByteArray("hello"), "text/plain");
    });
    QByteArray body;
    EXPECT_EQ(fetch(server.url("/x?y=1"), true, &body), QNetworkReply::NoError);
    EXPECT_EQ(body, "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].url.path(), "/x");
    EXPECT_EQ(server.requests()[0].url.query(), "y=1");

    EXPECT_EQ(fetch(server.url("/x"), false, &body), QNetworkReply::SslHandshakeFailedError);
}

}  // namespace
