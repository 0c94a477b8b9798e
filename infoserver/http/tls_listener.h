#pragma once

// The listening socket of one HTTPS port. It keeps connections in their TLS handshake to
// itself and hands them to Qt HttpServer only once encrypted, so that clients that hang up,
// stay silent or drip bytes never fill Qt's pending-connection queue; and it closes every
// connection that has not sent a complete request within the idle time-out. It also reads each
// request before Qt HttpServer does (see GatedConnection). No one client address (an IPv6
// client's /64) holds more than a share of the connections, so that one cannot keep all others
// out.

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <memory>

#include "infoserver/http/connection_limits.h"

namespace infoserver::http {

class TlsListener final : public QTcpServer {
public:
    TlsListener(QString name, const QSslConfiguration& tls, ConnectionLimits limits,
                QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TlsListener)

    // The bytes that the request gates of this port have looked at so far.
    [[nodiscard]] qint64 bytesExamined() const { return *mExamined; }
    // Connections held, in their handshake or after.
    [[nodiscard]] int connectionCount() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString mName;
    QSslConfiguration mTls;
    ConnectionLimits mLimits;
    void connectionEnded();

    int mHandshaking = 0;
    int mConnections = 0;
    QHash<QHostAddress, int> mPerAddress;
    std::shared_ptr<qint64> mExamined = std::make_shared<qint64>(0);
};

}  // namespace infoserver::http
