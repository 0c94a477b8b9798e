#pragma once

// An HTTPS server on loopback (the test CA's localhost certificate) that answers every request
// with a fixed head and then a body sent chunk by chunk: for answers that drip, or that never
// end. The body is written only as fast as the client takes it, so the server itself stays small.

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <chrono>

class StreamingHttpsServer final : public QObject {
public:
    struct Answer {
        QByteArray head;  // status line and header lines, each ending in "\r\n"
        QByteArray chunk;
        std::chrono::milliseconds interval{0};  // between chunks; 0 as fast as the client reads
        qint64 chunks = 0;                      // then the connection closes; 0 never
    };

    explicit StreamingHttpsServer(Answer answer, QObject* parent = nullptr);
    ~StreamingHttpsServer() override;

    // "https://localhost:<port>" + path
    [[nodiscard]] QString url(const QString& path = {}) const;
    [[nodiscard]] int requestCount() const { return mRequests; }
    [[nodiscard]] int openConnections() const { return mOpen; }

private:
    void serve(QSslSocket* socket);

    Answer mAnswer;
    QSslServer mServer;
    int mRequests = 0;
    int mOpen = 0;
};
