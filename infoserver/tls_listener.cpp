#include "infoserver/tls_listener.h"

#include <QSslSocket>
#include <QTimer>
#include <memory>

namespace {

const char* const kIdleTimerName = "kelivisio-idle-timer";

QTimer* idleTimer(QTcpSocket* socket) {
    return socket ? socket->findChild<QTimer*>(kIdleTimerName, Qt::FindDirectChildrenOnly)
                  : nullptr;
}

}  // namespace

TlsListener::TlsListener(QString name, QSslConfiguration tls, ConnectionLimits limits,
                         QObject* parent)
    : QTcpServer(parent), mName(std::move(name)), mTls(std::move(tls)), mLimits(limits) {
    // Handshakes are held here, not in Qt's queue; the queue only ever holds encrypted
    // connections until Qt HttpServer takes them, which it does at once.
    setMaxPendingConnections(mLimits.maxHandshaking);
    setListenBacklogSize(mLimits.maxHandshaking);
}

void TlsListener::requestTaken(QTcpSocket* socket) {
    if (QTimer* timer = idleTimer(socket))
        timer->stop();
}

void TlsListener::requestAnswered(QTcpSocket* socket) {
    if (QTimer* timer = idleTimer(socket))
        timer->start();
}

void TlsListener::incomingConnection(qintptr descriptor) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor))
        return;
    if (mHandshaking >= mLimits.maxHandshaking) {
        socket->abort();
        return;
    }
    QSslSocket* connection = socket.release();
    connection->setParent(this);
    ++mHandshaking;

    // One time-out covers the handshake, a request that never completes and a connection
    // left idle between requests.
    auto* timer = new QTimer(connection);
    timer->setObjectName(kIdleTimerName);
    timer->setSingleShot(true);
    timer->setInterval(mLimits.idleTimeout);
    connect(timer, &QTimer::timeout, connection, &QAbstractSocket::abort);
    timer->start();

    // The handshake's outcome, once: handed over when encrypted, forgotten when it fails.
    auto settled = std::make_shared<bool>(false);
    connect(connection, &QSslSocket::encrypted, this, [this, connection, settled] {
        if (std::exchange(*settled, true))
            return;
        --mHandshaking;
        addPendingConnection(connection);  // Qt HttpServer deletes it when it disconnects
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
