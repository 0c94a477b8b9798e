#pragma once

// The listening socket of one HTTPS port. It keeps connections in their TLS handshake to
// itself and hands them to Qt HttpServer only once encrypted, so that clients that hang up,
// stay silent or drip bytes never fill Qt's pending-connection queue; and it closes every
// connection that has not sent a complete request within the idle time-out. It also reads each
// request's head before Qt HttpServer does, which would read a whole body into memory before
// handing the request over: a body over the limit, or of unknown length, is refused at once.

#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

struct ConnectionLimits {
    std::chrono::milliseconds idleTimeout{10000};
    int maxHandshaking = 1024;  // further connections are closed at once
    qint64 maxHeadBytes = 64 * 1024;
    qint64 maxBodyBytes = 64 * 1024;
};

class TlsListener final : public QTcpServer {
public:
    TlsListener(QString name, QSslConfiguration tls, ConnectionLimits limits,
                QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TlsListener)

    // A complete request is being answered: the idle time-out waits until it has been.
    static void requestTaken(QTcpSocket* socket);
    static void requestAnswered(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString mName;
    QSslConfiguration mTls;
    ConnectionLimits mLimits;
    int mHandshaking = 0;
};
