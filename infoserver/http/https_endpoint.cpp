/*
 * Serves GET requests on one TLS port: start sets up the listener, handleRequest records each
 * request as a pending entry under a running id and passes it to the handler with a Reply
 * callback, and answer then write put status, headers and body on the wire and log the outcome. On
 * a GatedConnection each request also takes a place from the connection, and answers queue through
 * inTurn so they leave in request order. A pending entry lives until write has handled it, whether
 * or not the client is still connected.
 */
#include "infoserver/http/https_endpoint.h"

#include <QMetaEnum>
#include <QTcpSocket>
#include <memory>

#include "infoserver/common/server_log.h"
#include "infoserver/http/gated_connection.h"

namespace infoserver::http {

namespace {

QString methodName(QHttpServerRequest::Method method) {
    const char* key =
        QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(method));
    // Example: the key Get becomes GET; a value with no key is logged as UNKNOWN.
    return key ? QString::fromLatin1(key).toUpper() : QStringLiteral("UNKNOWN");
}

// The path as sent on the wire: percent-encoded, so control characters cannot reach the log.
QString loggedPath(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded);
    constexpr int kMaxLoggedPath = 300;  // a long query would flood the log
    // Example: a 500-character path is logged as its first 300 characters followed by ...(500
    // chars).
    if (path.size() > kMaxLoggedPath)
        path = path.left(kMaxLoggedPath) + "...(" + QString::number(path.size()) + " chars)";
    return path;
}

}  // namespace

HttpsEndpoint::HttpsEndpoint(QString name, Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), mName(std::move(name)), mHandler(std::move(handler)) {}

quint16 HttpsEndpoint::start(const QSslConfiguration& tls, const QHostAddress& address,
                             quint16 port, ConnectionLimits limits) {
    auto listener = std::make_unique<TlsListener>(mName, tls, limits);
    // 0 tells the caller that listening failed; the unique_ptr then frees the listener.
    if (!listener->listen(address, port))
        return 0;
    const quint16 bound = listener->serverPort();
    // The endpoint owns the listener as a Qt child; mListener is kept only to read its counters.
    listener->setParent(this);
    mListener = listener.get();
    bind(listener.release());
    return bound;
}

qint64 HttpsEndpoint::bytesExamined() const {
    return mListener ? mListener->bytesExamined() : 0;
}

int HttpsEndpoint::connectionCount() const {
    return mListener ? mListener->connectionCount() : 0;
}

bool HttpsEndpoint::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto* gated = dynamic_cast<GatedConnection*>(socket);
    const quint64 id = mNextId++;
    // Requests on other sockets get place 0 and are written as soon as answered.
    Pending pending{makeResponder(request, socket),
                    socket,
                    {},
                    methodName(request.method()),
                    loggedPath(request.url()),
                    gated ? gated->requestTaken() : 0};
    pending.clock.start();
    mPending.emplace(id, std::move(pending));
    // A client that leaves before a late answer must not be written to.
    connect(socket, &QTcpSocket::disconnected, this, [this, id] {
        // Only the socket is cleared; the entry stays, so a late reply is still logged and erased.
        if (auto found = mPending.find(id); found != mPending.end())
            found->second.socket.clear();
    });

    QPointer<HttpsEndpoint> self(this);
    // The QPointer makes a reply after the endpoint is gone do nothing, so the handler may call it
    // at once or later.
    Reply reply = [self, id](const HttpAnswer& answer) {
        if (self)
            self->answer(id, answer);
    };
    // Other methods get 405 without reaching the handler, through the same reply path, so ordering
    // and logging are unchanged.
    if (request.method() != QHttpServerRequest::Method::Get) {
        reply(HttpAnswer::text(405, QStringLiteral("only GET is served")));
    } else {
        mHandler(request, reply);
    }
    // Every request is claimed here, so missingHandler has nothing to do.
    return true;
}

void HttpsEndpoint::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

void HttpsEndpoint::answer(quint64 id, const HttpAnswer& answer) {
    auto found = mPending.find(id);
    // An id already written, or never recorded, is ignored.
    if (found == mPending.end())
        return;
    // Pipelined requests are answered in their order, whichever answer is ready first.
    if (auto* gated = dynamic_cast<GatedConnection*>(found->second.socket.data())) {
        // The answer is copied into the queued writer, and `self` guards against the endpoint
        // going before its turn comes.
        gated->inTurn(found->second.place, [self = QPointer<HttpsEndpoint>(this), id, answer] {
            if (self)
                self->write(id, answer);
        });
        return;
    }
    write(id, answer);
}

void HttpsEndpoint::write(quint64 id, const HttpAnswer& answer) {
    auto found = mPending.find(id);
    if (found == mPending.end())
        return;
    Pending& pending = found->second;
    // A client that disconnected, or whose socket is gone, gets no bytes; only the log line tells
    // of it.
    if (pending.socket && pending.socket->state() == QAbstractSocket::ConnectedState) {
        QHttpServerResponder& responder = pending.responder;
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
        if (!answer.contentType.isEmpty())
            responder.writeHeader("Content-Type", answer.contentType);
        bool cacheControl = false;
        for (const auto& [name, value] : answer.headers) {
            responder.writeHeader(name, value);
            cacheControl = cacheControl || name.compare("Cache-Control", Qt::CaseInsensitive) == 0;
        }
        // A Cache-Control from the answer, in any letter case, suppresses the default.
        if (!cacheControl)
            responder.writeHeader("Cache-Control", "no-cache");
        if (answer.status !=
            304)  // a 304 has no body, whatever the length of the 200 it stands for
            responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        responder.writeBody(answer.body);
        // Concatenated, not arg()-formatted: a path may hold "%1".
        common::serverLog('[' + mName + "] " + pending.method + ' ' + pending.path + ' ' +
                          QString::number(answer.status) + ' ' +
                          QString::number(answer.body.size()) + " bytes " +
                          QString::number(pending.clock.elapsed()) + " ms");
    } else {
        common::serverLog('[' + mName + "] " + pending.method + ' ' + pending.path +
                          " client left before the answer (" +
                          QString::number(pending.clock.elapsed()) + " ms)");
    }
    // Erased in either branch, so each id is written at most once.
    mPending.erase(found);
}

}  // namespace infoserver::http
