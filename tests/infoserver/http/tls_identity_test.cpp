// The self-signed default certificate: a client that adds it as its only extra CA reaches the
// server as "localhost" and as 127.0.0.1; other certificates do not pass for it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFileInfo>
#include <QSslCipher>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "infoserver/feed/demo_feed.h"
#include "infoserver/http/https_endpoint.h"
#include "infoserver/http/tls_identity.h"
#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::feed;
using namespace infoserver::http;

namespace {

// sub/ does not exist yet in the new temporary folder, so a success here also means the folder was
// created.
TEST(TlsIdentity, SelfSignedCertificateIsItsOwnCaForLocalhost) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TlsFiles files{folder.filePath("sub/cert.pem"), folder.filePath("sub/key.pem")};
    // Even under a strict umask, other users (the application's) can read the certificate.
    const mode_t umaskBefore = umask(077);
    const auto error = makeSelfSignedCertificate(files);
    // The umask is put back before any ASSERT, so a failure does not leave it changed for later
    // tests.
    umask(umaskBefore);
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    EXPECT_EQ(QFile::permissions(files.key) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_TRUE(QFile::permissions(files.certificate) & QFileDevice::ReadOther);

    QString loadError;
    const auto tls = loadTlsConfiguration(files, &loadError);
    ASSERT_TRUE(tls.has_value()) << loadError.toStdString();
    // Answers every request with the text "ok", which arrives as the body "ok\n".
    HttpsEndpoint endpoint("test", [](const QHttpServerRequest&, HttpsEndpoint::Reply reply) {
        reply(HttpAnswer::text(200, "ok"));
    });
    // Port 0 lets the system choose a free port, and start returns the one chosen. A 0 return
    // stops the test.
    const quint16 port = endpoint.start(*tls, QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);

    for (const QString host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host.toStdString());
        const QUrl url(QStringLiteral("https://%1:%2/").arg(host).arg(port));
        const Fetched trusted = httpsFetch(url, files.certificate);
        EXPECT_EQ(trusted.error, QNetworkReply::NoError);
        EXPECT_EQ(trusted.body, "ok\n");
        // With only the test CA trusted, the self-signed certificate must fail the handshake, so
        // nothing but the certificate itself vouches for it.
        EXPECT_EQ(httpsFetch(url, testCaFile()).error, QNetworkReply::SslHandshakeFailedError);
    }
}

TEST(TlsIdentity, DefaultFilesAreInTheServiceStateFolderWhenSystemdNamesOne) {
    const QByteArray before = qgetenv("STATE_DIRECTORY");
    // STATE_DIRECTORY may name several folders separated by colons, and only the first is used.
    // The key always sits beside the certificate.
    for (const auto& [stateDirectory, certificate] : std::vector<std::pair<QByteArray, QString>>{
             {"/var/lib/kelivisio-infoserver",
              "/var/lib/kelivisio-infoserver/localhost-certificate.pem"},
             {"/var/lib/a:/var/lib/b", "/var/lib/a/localhost-certificate.pem"}}) {
        qputenv("STATE_DIRECTORY", stateDirectory);
        const TlsFiles files = defaultTlsFiles();
        EXPECT_EQ(files.certificate, certificate);
        EXPECT_EQ(files.key, QFileInfo(certificate).path() + "/localhost-key.pem");
    }
    qunsetenv("STATE_DIRECTORY");
    // Once the variable is unset, the defaults no longer follow its last value.
    EXPECT_FALSE(defaultTlsFiles().certificate.startsWith("/var/lib/a/"));
    // The variable is set again only if it had been set before the test.
    if (!before.isNull())
        qputenv("STATE_DIRECTORY", before);
}

TEST(TlsIdentity, UnusableFilesAreReported) {
    QTemporaryDir folder;
    QFile garbage(folder.filePath("garbage.pem"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a certificate");
    garbage.close();
    struct Case {
        TlsFiles files;
        const char* fragment;
    };
    // A missing file and a file of plain text both fail at the certificate. Only a good
    // certificate with a bad key reaches the key check.
    for (const Case& c : std::vector<Case>{
             {{folder.filePath("missing.pem"), folder.filePath("missing.key")},
              "no PEM certificate"},
             {{garbage.fileName(), garbage.fileName()}, "no PEM certificate"},
             {{KELIVISIO_FIXTURES "/tls/localhost.pem", garbage.fileName()},
              "no PEM EC or RSA private key"},
         }) {
        QString error;
        EXPECT_FALSE(loadTlsConfiguration(c.files, &error).has_value());
        EXPECT_TRUE(error.contains(c.fragment)) << error.toStdString();
    }
}

// With TLS 1.2, only the GCM and ChaCha20-Poly1305 suites may be agreed; the SHA256 and SHA suites
// are refused.
TEST(TlsIdentity, Tls12IsSpokenWithAeadSuitesOnly) {
    DemoFeed feed(testDataFolder());
    InProcessServer server(feed);
    const struct {
        QSsl::SslProtocol protocol;
        const char* cipher;  // none: the client's defaults
        bool agreed;
    } cases[] = {
        {QSsl::TlsV1_3, nullptr, true},
        {QSsl::TlsV1_2, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {QSsl::TlsV1_2, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {QSsl::TlsV1_2, "ECDHE-ECDSA-AES128-SHA256", false},
        {QSsl::TlsV1_2, "ECDHE-ECDSA-AES256-SHA", false},
    };
    for (const auto& [protocol, cipher, agreed] : cases) {
        SCOPED_TRACE(cipher ? cipher : "TLS 1.3");
        QSslSocket socket;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(testCaFile());
        tls.setProtocol(protocol);
        if (cipher) {
            const QSslCipher only(QString::fromLatin1(cipher));
            // If the client cannot build the suite, the test stops instead of running with an
            // empty cipher list.
            ASSERT_FALSE(only.isNull()) << "the client's OpenSSL lacks it";
            tls.setCiphers({only});
        }
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted("localhost", server.infoPort());
        // A refused handshake ends with the socket unconnected, so the wait ends either way.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            120000));
        EXPECT_EQ(socket.isEncrypted(), agreed);
    }
}

}  // namespace
