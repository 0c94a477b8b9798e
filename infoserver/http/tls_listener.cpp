#include "infoserver/http/tls_listener.h"

#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "infoserver/common/server_log.h"
#include "infoserver/http/gated_connection.h"

#include <unistd.h>

namespace infoserver::http {

namespace {

constexpr std::chrono::milliseconds kAcceptPause{500};

// One client: an IPv4 address, or the /64 an IPv6 client is given.
QHostAddress clientOf(const QHostAddress& peer) {
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4);
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), 0);
    return QHostAddress(bytes);
}

}  // namespace

TlsListener::TlsListener(QString name, const QSslConfiguration& tls, ConnectionLimits limits,
                         QObject* parent)
    : QTcpServer(parent), mName(std::move(name)), mTls(tls), mLimits(limits) {
    // Handshakes are held here, not in Qt's queue; the queue only ever holds encrypted
    // connections until Qt HttpServer takes them, which it does at once.
    setMaxPendingConnections(mLimits.maxHandshaking);
    setListenBacklogSize(mLimits.maxHandshaking);
    // Should open files run out all the same (the limit lowered, or taken by upstreams), Qt
    // stops accepting for good; connections that end free them, so it tries again soon.
    connect(this, &QTcpServer::acceptError, this, [this] {
        common::serverLog('[' + mName + "] cannot accept connections: " + errorString() +
                          "; trying again in " + QString::number(kAcceptPause.count()) + " ms");
        QTimer::singleShot(kAcceptPause, this, [this] {
            if (mConnections < mLimits.maxConnections)
                resumeAccepting();
        });
    });
}

int TlsListener::connectionCount() const {
    return mConnections;
}

void TlsListener::connectionEnded() {
    // Qt would spin on accept() without open files to take connections with: it only
    // accepts while there is room.
    if (mConnections-- == mLimits.maxConnections)
        resumeAccepting();
}

void TlsListener::incomingConnection(qintptr descriptor) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    const QHostAddress client = clientOf(socket->peerAddress());
    int& ofClient = mPerAddress[client];
    if (mConnections >= mLimits.maxConnections || mHandshaking >= mLimits.maxHandshaking ||
        ofClient >= mLimits.maxPerAddress) {
        if (ofClient == 0)
            mPerAddress.remove(client);
        socket->abort();
        return;
    }
    QSslSocket* connection = socket.release();
    connection->setParent(this);
    ++mHandshaking;
    ++ofClient;
    if (++mConnections == mLimits.maxConnections)
        pauseAccepting();
    connect(connection, &QObject::destroyed, this, [this, client] {
        if (auto found = mPerAddress.find(client); found != mPerAddress.end() && --*found <= 0)
            mPerAddress.erase(found);
        connectionEnded();
    });

    // One time-out covers the handshake, a request that never completes and a connection
    // left idle between requests.
    auto* timer = new QTimer(connection);
    timer->setSingleShot(true);
    timer->setInterval(mLimits.idleTimeout);
    connect(timer, &QTimer::timeout, connection, &QAbstractSocket::abort);
    timer->start();

    // The handshake's outcome, once: handed over when encrypted, forgotten when it fails.
    auto settled = std::make_shared<bool>(false);
    connect(connection, &QSslSocket::encrypted, this, [this, connection, timer, settled] {
        if (std::exchange(*settled, true))
            return;
        --mHandshaking;
        connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
        // Qt HttpServer reads and writes through this one, and deletes it when it disconnects.
        addPendingConnection(new GatedConnection(connection, timer, mName, mLimits, mExamined));
    });
    const auto forget = [this, connection, settled] {
        if (std::exchange(*settled, true))
            return;
        --mHandshaking;
        connection->deleteLater();
    };
    connect(connection, &QAbstractSocket::disconnected, this, forget);
    connect(connection, &QAbstractSocket::errorOccurred, this, forget);
    connect(connection, &QSslSocket::sslErrors, this, forget);

    connection->setSslConfiguration(mTls);
    connection->startServerEncryption();
}

}  // namespace infoserver::http
