#pragma once

// The server's certificate and key: given files, or a self-signed certificate for localhost
// that the `openssl` command makes on first start.

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace infoserver::http {

struct TlsFiles {
    QString certificate;  // PEM
    QString key;          // PEM, EC or RSA
};

// The default pair in the service's state folder ($STATE_DIRECTORY, set by systemd), else in the
// user's data folder, e.g. ~/.local/share/kelivisio-infoserver/.
[[nodiscard]] TlsFiles defaultTlsFiles();

// Makes a self-signed certificate for localhost (SAN DNS:localhost, IP:127.0.0.1, IP:::1),
// usable as its own CA, with `openssl` run without a shell; the certificate readable by all, the
// key by its owner only. Gives the error text on failure.
[[nodiscard]] std::optional<QString> makeSelfSignedCertificate(const TlsFiles& files);

// A server TLS configuration from the files; the error text in `error` when they do not load.
[[nodiscard]] std::optional<QSslConfiguration> loadTlsConfiguration(const TlsFiles& files,
                                                                    QString* error);

}  // namespace infoserver::http
