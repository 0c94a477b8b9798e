#include "infoserver/http/gated_connection.h"

#include <QTimer>
#include <cstring>

#include "infoserver/common/server_log.h"
#include "infoserver/http/connection_limits.h"

namespace infoserver::http {

namespace {

constexpr qint64 kReadChunk = 16 * 1024;
// What the encrypted socket holds before it stops reading from the network: with reading
// stopped here, the client is held back by TCP itself.
constexpr qint64 kTlsReadBuffer = 64 * 1024;
constexpr std::chrono::milliseconds kLinger{1000};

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

}  // namespace

GatedConnection::GatedConnection(QSslSocket* tls, QTimer* idleTimer, QString name,
                                 const ConnectionLimits& limits, std::shared_ptr<qint64> examined)
    : QTcpSocket(tls),
      mTls(tls),
      mIdle(idleTimer),
      mName(std::move(name)),
      mGate(limits.maxHeadBytes, limits.maxBodyBytes),
      mExamined(std::move(examined)) {
    setPeerAddress(tls->peerAddress());
    setPeerPort(tls->peerPort());
    setLocalAddress(tls->localAddress());
    setLocalPort(tls->localPort());
    QIODevice::open(QIODevice::ReadWrite);
    setSocketState(QAbstractSocket::ConnectedState);

    tls->setReadBufferSize(kTlsReadBuffer);
    connect(tls, &QIODevice::readyRead, this, &GatedConnection::pump);
    connect(tls, &QSslSocket::encryptedBytesWritten, this, [this] {
        keepIdleTimer(true);  // the client takes its answers
        pump();
    });
    // Either side's end is the other's: Qt HttpServer deletes this once it has seen it.
    connect(tls, &QAbstractSocket::disconnected, this, [this] { disconnectFromHost(); });
    connect(this, &QAbstractSocket::disconnected, tls, [tls] { tls->disconnectFromHost(); });
}

GatedConnection::~GatedConnection() {
    // Gone without a word: QAbstractSocket would otherwise report a disconnection from its own
    // destructor, to handlers that take this for a whole GatedConnection.
    setSocketState(QAbstractSocket::UnconnectedState);
    if (mTls)
        mTls->disconnectFromHost();
}

quint64 GatedConnection::requestTaken() {
    keepIdleTimer(false);
    return mNextPlace++;
}

void GatedConnection::inTurn(quint64 place, std::function<void()> write) {
    mWaiting.emplace(place, std::move(write));
    bool wrote = false;
    for (auto next = mWaiting.find(mPlaceToWrite); next != mWaiting.end();
         next = mWaiting.find(mPlaceToWrite)) {
        const std::function<void()> writeNext = std::move(next->second);
        mWaiting.erase(next);
        ++mPlaceToWrite;
        --mInHand;
        writeNext();
        wrote = true;
    }
    if (wrote) {
        keepIdleTimer(true);
        pump();
    }
}

qint64 GatedConnection::bytesAvailable() const {
    // This socket has no socket engine of its own: what it holds is the device's buffer and the
    // bytes handed over for Qt, never what QAbstractSocket would add.
    return QIODevice::bytesAvailable() +  // NOLINT(bugprone-parent-virtual-call)
           (mForQt.size() - mForQtAt);
}

qint64 GatedConnection::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, mForQt.size() - mForQtAt);
    std::memcpy(data, mForQt.constData() + mForQtAt, static_cast<size_t>(count));
    mForQtAt += count;
    if (mForQtAt == mForQt.size()) {
        mForQt.clear();
        mForQtAt = 0;
    }
    return count;
}

qint64 GatedConnection::writeData(const char* data, qint64 size) {
    if (!mTls || mTls->state() != QAbstractSocket::ConnectedState)
        return -1;
    return mTls->write(data, size);
}

qint64 GatedConnection::unsentBytes() const {
    return mTls ? mTls->bytesToWrite() + mTls->encryptedBytesToWrite() : 0;
}

void GatedConnection::keepIdleTimer(bool restart) {
    if (!mIdle)
        return;
    // While the server itself works on an answer, the client has nothing to do.
    if (mInHand > 0 && unsentBytes() == 0) {
        mIdle->stop();
        return;
    }
    if (restart || !mIdle->isActive())
        mIdle->start();
}

void GatedConnection::pump() {
    if (mPumping || mRefused || !mTls)
        return;
    mPumping = true;
    while (mInHand < kMaxInHand && unsentBytes() <= kMaxUnsentBytes &&
           state() == QAbstractSocket::ConnectedState) {
        if (mInputAt == mInput.size()) {
            mInput = mTls->read(kReadChunk);
            mInputAt = 0;
            if (mInput.isEmpty())
                break;
        }
        const qint64 examinedBefore = mGate.bytesExamined();
        const RequestGate::Step step = mGate.take(QByteArrayView(mInput).sliced(mInputAt));
        *mExamined += mGate.bytesExamined() - examinedBefore;
        mInputAt += step.used;
        if (step.refusal.status != 0) {
            refuse(step.refusal);
            break;
        }
        if (step.complete)
            hand(mGate.takeRequest());
    }
    mPumping = false;
}

void GatedConnection::hand(const QByteArray& request) {
    if (mForQtAt > 0) {
        mForQt.remove(0, mForQtAt);
        mForQtAt = 0;
    }
    mForQt += request;
    ++mInHand;
    keepIdleTimer(true);
    emit readyRead();
}

void GatedConnection::refuse(const RequestGate::Refusal& refusal) {
    mRefused = true;
    ++mInHand;
    QSslSocket* tls = mTls;
    disconnect(tls, &QIODevice::readyRead, this, nullptr);
    // Whatever else comes is dropped as it comes, until the connection is closed.
    tls->setReadBufferSize(0);
    tls->skip(tls->bytesAvailable());
    connect(tls, &QIODevice::readyRead, tls, [tls] { tls->skip(tls->bytesAvailable()); });
    common::serverLog('[' + mName + "] refused a request from " + tls->peerAddress().toString() +
                      ": " + QString::fromLatin1(refusal.reason) + " (" +
                      QString::number(refusal.status) + ')');
    inTurn(mNextPlace++, [tls, refusal] {
        const QByteArray body = refusal.reason + '\n';
        tls->write("HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' +
                   reasonPhrase(refusal.status) +
                   "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closed a moment later, not at once: closing with the client's bytes still unread
        // would reset the connection, and the client could lose the answer.
        QTimer::singleShot(kLinger, tls, [tls] { tls->disconnectFromHost(); });
    });
}

}  // namespace infoserver::http
