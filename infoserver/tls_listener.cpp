#include "infoserver/tls_listener.h"

#include <QSslSocket>
#include <QTimer>
#include <memory>

#include "infoserver/request_gate.h"
#include "infoserver/server_log.h"

namespace {

const char* const kIdleTimerName = "kelivisio-idle-timer";
constexpr std::chrono::milliseconds kLinger{1000};

QTimer* idleTimer(QTcpSocket* socket) {
    return socket ? socket->findChild<QTimer*>(kIdleTimerName, Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Error";
    }
}

// Answers and closes the connection without Qt HttpServer, which reads none of it any more.
void refuse(const QString& name, QSslSocket* connection, const RequestGate::Refusal& refusal) {
    QObject::disconnect(connection, &QIODevice::readyRead, nullptr, nullptr);
    if (connection->isTransactionStarted())
        connection->rollbackTransaction();
    connection->skip(connection->bytesAvailable());
    // Whatever else comes is dropped as it comes, until the connection is closed.
    QObject::connect(connection, &QIODevice::readyRead, connection,
                     [connection] { connection->skip(connection->bytesAvailable()); });
    const QByteArray body = refusal.reason + '\n';
    connection->write("HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' +
                      reasonPhrase(refusal.status) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    serverLog('[' + name + "] refused a request from " + connection->peerAddress().toString() +
              ": " + QString::fromLatin1(refusal.reason) + " (" + QString::number(refusal.status) +
              ')');
    // Closed a moment later, not at once: closing with the client's bytes still unread would
    // reset the connection, and the client could lose the answer.
    QTimer::singleShot(kLinger, connection, [connection] { connection->disconnectFromHost(); });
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

    // Connected before Qt HttpServer connects its reader, so it sees every byte first: each
    // readyRead, the bytes Qt has not read yet are the ones that just came.
    auto gate = std::make_shared<RequestGate>(mLimits.maxHeadBytes, mLimits.maxBodyBytes);
    connect(connection, &QIODevice::readyRead, this, [name = mName, connection, gate] {
        const RequestGate::Refusal refusal =
            gate->take(connection->peek(connection->bytesAvailable()));
        if (refusal.status != 0)
            refuse(name, connection, refusal);
    });

    connection->setSslConfiguration(mTls);
    connection->startServerEncryption();
}
