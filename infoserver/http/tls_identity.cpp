/*
 * Finds where the server's certificate and key live, can create a self-signed pair there with the
 * openssl command, and builds the server TLS configuration from the pair.
 * makeSelfSignedCertificate() writes into a temporary folder first and only then replaces the
 * target files. loadTlsConfiguration() reads those files back, so they must already exist, either
 * from an earlier start or from the maker. Each function reports failure as text, not by
 * exception.
 */
#include "infoserver/http/tls_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "infoserver/common/file_bytes.h"

namespace infoserver::http {

namespace {

// How long to wait for openssl before the run counts as failed.
constexpr int kOpensslTimeoutMs = 60000;

// CA:TRUE lets a client that adds this one certificate to its CAs trust it as an anchor.
constexpr const char* kOpensslConfig = R"([req]
distinguished_name = dn
prompt = no
x509_extensions = v3

[dn]
CN = localhost
O = Kelivisio information server

[v3]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, keyCertSign
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
subjectKeyIdentifier = hash
)";

}  // namespace

TlsFiles defaultTlsFiles() {
    // systemd names the service's state folder (StateDirectory=) here; the first one is ours.
    QString folder = qEnvironmentVariable("STATE_DIRECTORY").section(':', 0, 0);
    // Each fallback is used only when the one before yields nothing: the environment variable
    // first, then Qt's writable application data folder, then a folder in the home directory.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/.kelivisio-infoserver";
    return {folder + "/localhost-certificate.pem", folder + "/localhost-key.pem"};
}

std::optional<QString> makeSelfSignedCertificate(const TlsFiles& files) {
    // Both parent folders are made, since the certificate and the key may be set to different
    // places.
    for (const QString& path : {files.certificate, files.key}) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return QStringLiteral("cannot make the folder of %1").arg(path);
    }
    // The temporary folder, with everything openssl wrote into it, is removed when work goes out
    // of scope, on every return path.
    QTemporaryDir work;
    if (!work.isValid())
        return QStringLiteral("cannot make a temporary folder: %1").arg(work.errorString());
    const QString config = work.filePath("openssl.cnf");
    const QString newKey = work.filePath("key.pem");
    const QString newCertificate = work.filePath("certificate.pem");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(kOpensslConfig) < 0)
            return QStringLiteral("cannot write %1").arg(config);
    }

    QProcess openssl;
    // The arguments go straight to the process, so paths with spaces need no quoting. -nodes
    // leaves the key unencrypted, which lets the server load it without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-config", config, "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3650", "-keyout", newKey,
                   "-out", newCertificate});
    // A missing openssl binary, a time-out, a crash and a nonzero exit all end here, with
    // openssl's standard error text added.
    if (!openssl.waitForFinished(kOpensslTimeoutMs) ||
        openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        return QStringLiteral("openssl failed (%1): %2")
            .arg(openssl.errorString(),
                 QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed());
    }
    // The key's permissions are narrowed both in the work folder and at its final place.
    QFile::setPermissions(newKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QFile::copy does not overwrite an existing file, so any old pair is removed first.
    QFile::remove(files.key);
    QFile::remove(files.certificate);
    if (!QFile::copy(newKey, files.key) || !QFile::copy(newCertificate, files.certificate))
        return QStringLiteral("cannot write %1 and %2").arg(files.certificate, files.key);
    QFile::setPermissions(files.key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Clients of other users trust the server by reading its certificate.
    QFile::setPermissions(files.certificate, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return std::nullopt;
}

std::optional<QSslConfiguration> loadTlsConfiguration(const TlsFiles& files, QString* error) {
    // fromData reads PEM by default and may return several certificates, which become the whole
    // chain. An unreadable file gives empty bytes and so the same error as an empty file.
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(common::fileBytes(files.certificate).value_or(QByteArray()));
    if (chain.isEmpty()) {
        *error = QStringLiteral("no PEM certificate in %1").arg(files.certificate);
        return std::nullopt;
    }
    const QByteArray keyPem = common::fileBytes(files.key).value_or(QByteArray());
    // QSslKey must be told the key's algorithm, so EC is tried first, which is what the maker
    // writes, then RSA.
    QSslKey key(keyPem, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa);
    if (key.isNull()) {
        *error = QStringLiteral("no PEM EC or RSA private key in %1").arg(files.key);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // TLS 1.2 with AEAD suites only, as today's recommended server configurations have it: no
    // CBC suite with its padding-oracle history. TLS 1.3 has no other kind.
    QList<QSslCipher> ciphers;
    // The filter looks only at the encryption method's name, so every GCM or ChaCha20 suite the
    // TLS backend offers is kept, whatever its key exchange.
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        const QString method = cipher.encryptionMethod();
        if (method.contains(QLatin1String("GCM")) || method.contains(QLatin1String("CHACHA20")))
            ciphers.append(cipher);
    }
    tls.setCiphers(ciphers);
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
    return tls;
}

}  // namespace infoserver::http
