#pragma once

// The listening socket of one HTTPS port. It keeps connections in their TLS handshake to
// itself and hands them to Qt HttpServer only once encrypted, so that clients that hang up,
// stay silent or drip bytes never fill Qt's pending-connection queue; and it closes every
// connection that has not sent a complete request within the idle time-out.

#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

struct ConnectionLimits {
    std::chrono::milliseconds idleTimeout{10000};
    int maxHandshaking = 1024;  // further connections are closed at once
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
