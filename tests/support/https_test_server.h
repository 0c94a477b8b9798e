#pragma once

// A real HTTPS server on loopback for tests, serving with the test CA's localhost certificate
// (tests/fixtures/tls). Clients trust it through KELIVISIO_EXTRA_CA_CERTS=caCertificatePath(),
// or by adding the CA to their QSslConfiguration.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <list>
#include <vector>

class HttpsTestServer final : public QAbstractHttpServer {
public:
    // Answers one request. To answer later, or never, move the responder into keep().
    using Handler = std::function<void(const QHttpServerRequest&, QHttpServerResponder&)>;

    struct SeenRequest {
        QByteArray method;
        QUrl url;  // path and query as requested
        QList<QPair<QByteArray, QByteArray>> headers;
        // The connection it came on: 1 for the first one that brought a request, and so on.
        int connection = 0;
        [[nodiscard]] QByteArray header(const QByteArray& name) const;
    };

    explicit HttpsTestServer(Handler handler, QObject* parent = nullptr);

    [[nodiscard]] quint16 port() const { return mPort; }
    // "https://localhost:<port>" + path
    [[nodiscard]] QString url(const QString& path = {}) const;
    [[nodiscard]] const std::vector<SeenRequest>& requests() const { return mRequests; }

    // Keeps a responder (and so its connection) open without answering.
    QHttpServerResponder& keep(QHttpServerResponder&& responder) {
        return mKept.emplace_back(std::move(responder));
    }

    [[nodiscard]] static QString caCertificatePath();
    // A file of tests/fixtures/tls: the test CA's localhost certificate and key.
    [[nodiscard]] static QByteArray tlsFile(const char* leaf);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler mHandler;
    quint16 mPort = 0;
    int mConnections = 0;
    std::vector<SeenRequest> mRequests;
    std::list<QHttpServerResponder> mKept;
};
