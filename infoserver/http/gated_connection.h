#pragma once

// One client connection as Qt HttpServer sees it: a socket that holds nothing but the requests
// the gate has passed, handed over one at a time, and that writes its answers to the encrypted
// connection underneath, which is read here and nowhere else. Reading stops while 16 requests
// are in hand or more than 1 MB of answers wait unsent, and answers go out in the order of their
// requests. A connection that sends no complete request, or takes none of its answers, for the
// idle time-out is closed.

#include <QByteArray>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <map>
#include <memory>

#include "infoserver/http/request_gate.h"

class QTimer;

namespace infoserver::http {
struct ConnectionLimits;

class GatedConnection final : public QTcpSocket {
public:
    static constexpr int kMaxInHand = 16;
    static constexpr qint64 kMaxUnsentBytes = 1024 * 1024;

    // Takes over `tls`, which is encrypted, and becomes its child; `idleTimer` aborts it.
    // `examined` adds up the bytes the gates of a port looked at.
    GatedConnection(QSslSocket* tls, QTimer* idleTimer, QString name,
                    const ConnectionLimits& limits, std::shared_ptr<qint64> examined);
    ~GatedConnection() override;
    Q_DISABLE_COPY_MOVE(GatedConnection)

    // A request handed over is being answered: its place among the connection's answers.
    quint64 requestTaken();
    // Runs `write` once every answer before `place` has been written; then the next request
    // may come.
    void inTurn(quint64 place, std::function<void()> write);

    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void pump();
    void hand(const QByteArray& request);
    void refuse(const RequestGate::Refusal& refusal);
    [[nodiscard]] qint64 unsentBytes() const;
    void keepIdleTimer(bool restart);

    QPointer<QSslSocket> mTls;
    QPointer<QTimer> mIdle;
    QString mName;
    RequestGate mGate;
    std::shared_ptr<qint64> mExamined;
    QByteArray mInput;  // read from the connection, not yet through the gate
    qsizetype mInputAt = 0;
    QByteArray mForQt;  // the passed request that Qt HttpServer reads
    qsizetype mForQtAt = 0;
    int mInHand = 0;
    quint64 mNextPlace = 0;
    quint64 mPlaceToWrite = 0;
    std::map<quint64, std::function<void()>> mWaiting;  // answers whose turn has not come
    bool mPumping = false;
    bool mRefused = false;
};

}  // namespace infoserver::http
