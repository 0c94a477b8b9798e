#include "tests/support/streaming_https_server.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "tests/support/https_test_server.h"

namespace {

// Keep at most this much unsent, so that an endless answer costs the server nothing.
constexpr qint64 kUnsentBytes = 256 * 1024;

}  // namespace

StreamingHttpsServer::StreamingHttpsServer(Answer answer, QObject* parent)
    : QObject(parent), mAnswer(std::move(answer)) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(HttpsTestServer::tlsFile("localhost.pem")));
    tls.setPrivateKey(QSslKey(HttpsTestServer::tlsFile("localhost.key"), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    mServer.setSslConfiguration(tls);
    connect(&mServer, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = mServer.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    if (!mServer.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test server cannot listen");
}

// A socket reports its disconnection to this server as it goes, so it must go while the server
// is still whole, not among the children that ~QObject deletes.
StreamingHttpsServer::~StreamingHttpsServer() {
    qDeleteAll(findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly));
}

QString StreamingHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://localhost:%1%2").arg(mServer.serverPort()).arg(path);
}

void StreamingHttpsServer::serve(QSslSocket* socket) {
    socket->setParent(this);
    ++mOpen;
    auto request = std::make_shared<QByteArray>();
    auto sent = std::make_shared<qint64>(0);
    auto* timer = new QTimer(socket);
    timer->setInterval(mAnswer.interval);

    auto sendMore = [this, socket, sent, timer] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kUnsentBytes) {
            if (mAnswer.chunks > 0 && *sent >= mAnswer.chunks) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(mAnswer.chunk);
            ++*sent;
            if (mAnswer.interval.count() > 0)
                return;  // the next chunk waits for the timer
        }
    };
    connect(timer, &QTimer::timeout, socket, sendMore);
    auto takeRequest = [this, socket, request, sendMore, timer] {
        if (request->contains("\r\n\r\n"))
            return;  // a second request on the connection: the first answer never ends
        *request += socket->readAll();
        if (!request->contains("\r\n\r\n"))
            return;
        ++mRequests;
        socket->write(mAnswer.head + "\r\n");
        if (mAnswer.interval.count() > 0) {
            timer->start();
        } else {
            connect(socket, &QSslSocket::encryptedBytesWritten, socket, sendMore);
            sendMore();
        }
    };
    connect(socket, &QSslSocket::readyRead, socket, takeRequest);
    if (socket->bytesAvailable() > 0)
        takeRequest();
    connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
        --mOpen;
        socket->deleteLater();
    });
}
