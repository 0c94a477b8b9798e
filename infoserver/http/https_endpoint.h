#pragma once

// One HTTPS listening port of the server. It hands each request to a handler, which answers
// now or later through the Reply it is given, and logs every answer on one line (method, path,
// status, bytes, milliseconds).

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <map>

#include "infoserver/http/http_answer.h"
#include "infoserver/http/tls_listener.h"

namespace infoserver::http {

class HttpsEndpoint final : public QAbstractHttpServer {
public:
    // Answers one request; may be called once, at any later time, or never.
    using Reply = std::function<void(HttpAnswer)>;
    using Handler = std::function<void(const QHttpServerRequest&, Reply)>;

    HttpsEndpoint(QString name, Handler handler, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HttpsEndpoint)

    // Starts listening; port 0 picks a free one. Returns the port, or 0 on failure.
    quint16 start(const QSslConfiguration& tls, const QHostAddress& address, quint16 port,
                  ConnectionLimits limits = {});
    // The bytes of requests that this port's gate has looked at so far.
    [[nodiscard]] qint64 bytesExamined() const;
    // Client connections held.
    [[nodiscard]] int connectionCount() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Pending {
        QHttpServerResponder responder;
        QPointer<QTcpSocket> socket;
        QElapsedTimer clock;
        QString method;
        QString path;
        quint64 place = 0;  // among the answers of its connection
    };

    void answer(quint64 id, const HttpAnswer& answer);
    void write(quint64 id, const HttpAnswer& answer);

    QString mName;
    Handler mHandler;
    QPointer<TlsListener> mListener;
    quint64 mNextId = 0;
    std::map<quint64, Pending> mPending;
};

}  // namespace infoserver::http
