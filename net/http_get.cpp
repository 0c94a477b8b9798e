/*
 * Runs HTTP GETs for text or bytes through Qt networking, with a choice of redirect policy and
 * connection, a silence timer, an overall deadline and a body cap. startGet builds the reply and
 * connects the timers and a reader that fill a shared Transfer, which records why a transfer was
 * stopped. getText and getBytes connect finished to a handler that turns the reply and its
 * Transfer into an answer through answerOf. abortWhenGone disconnects those handlers and aborts
 * the reply when the context is destroyed. Every reply deletes itself once it has finished.
 */
#include "net/http_get.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <utility>

#include "net/network_access.h"
#include "net/text_decoding.h"

namespace net {

namespace {

// What a transfer learned while it ran: why we stopped it, and the body read so far. The body
// is read as it arrives so that the cap holds however large the answer.
struct Transfer {
    // Each flag is set before its abort, so the finished handler can tell a stop of our own from a
    // network error.
    bool silent = false;
    bool overDeadline = false;
    bool tooLarge = false;
    QByteArray body;
};

// Qt's read buffer limit, 1 MiB.
constexpr qint64 kReadBufferBytes = 1 << 20;

std::string durationText(std::chrono::milliseconds duration) {
    // Whole seconds read as "15 s", and anything else in milliseconds, such as "1500 ms".
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

QTimer* transferTimer(QNetworkReply* reply, std::chrono::milliseconds interval,
                      const std::shared_ptr<Transfer>& transfer, bool Transfer::*reason) {
    // The timer is parented to the reply, so it is deleted along with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    // `reason` selects which flag of the Transfer the timeout sets.
    QObject::connect(timer, &QTimer::timeout, reply, [reply, transfer, reason] {
        (*transfer).*reason = true;
        reply->abort();
    });
    // Stopping the timer on finished keeps it from firing on a reply that has already ended.
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start();
    return timer;
}

QNetworkReply* startGet(const QUrl& url, const Headers& headers, const QObject* context,
                        const GetOptions& options, const std::shared_ptr<Transfer>& transfer) {
    if (context == nullptr)
        throw std::invalid_argument("a GET needs a context object");
    QNetworkRequest request(url);
    // NoLessSafeRedirectPolicy follows redirects except a step down from https to http. The manual
    // policy hands the 3xx answer itself to the caller.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followHttpsRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                      : QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    if (options.ownConnection) {
        request.setRawHeader("Connection", "close");
        // HTTP/2 multiplexes over one kept connection and has no "Connection" header.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    QNetworkAccessManager* manager =
        options.ownConnection ? singleRequestNetworkAccessManager() : &networkAccessManager();
    QNetworkReply* reply = manager->get(request);
    if (options.ownConnection)  // its connection goes with it
        QObject::connect(reply, &QNetworkReply::finished, manager, &QObject::deleteLater);
    // Qt stops reading the socket while this much waits unread, so that what we hold stays
    // close to the size cap even when the event loop falls behind.
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Queued: aborting emits finished, which must not reach a context in its destructor.

    if (options.transferTimeout.count() > 0) {
        QTimer* silence =
            transferTimer(reply, options.transferTimeout, transfer, &Transfer::silent);
        // Each piece of progress restarts the silence timer, so it measures the time since the
        // last data arrived.
        QObject::connect(reply, &QNetworkReply::downloadProgress, silence,
                         qOverload<>(&QTimer::start));
    }
    if (options.deadline.count() > 0)
        transferTimer(reply, options.deadline, transfer, &Transfer::overDeadline);
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, transfer, maxBytes = options.maxBytes] {
                         // After the abort, no more data is appended to the body.
                         if (transfer->tooLarge)
                             return;
                         transfer->body += reply->readAll();
                         if (maxBytes > 0 && transfer->body.size() > maxBytes) {
                             transfer->tooLarge = true;
                             reply->abort();
                         }
                     });
    return reply;
}

// A request whose context is gone is of no use: its callback goes first, then the request.
void abortWhenGone(QNetworkReply* reply, const QObject* context,
                   std::vector<QMetaObject::Connection> callbacks) {
    // The handlers are disconnected before the abort, so the finished signal it emits reaches no
    // handler. Because the connection uses the reply as its context, it ends if the reply goes
    // first.
    QObject::connect(context, &QObject::destroyed, reply,
                     [reply, callbacks = std::move(callbacks)] {
                         for (const auto& callback : callbacks)
                             QObject::disconnect(callback);
                         if (reply->isRunning())
                             reply->abort();
                     });
}

// Errors of the connection itself. Whatever else Qt reports along with an HTTP status (it maps
// 400 to a protocol error, 407 to a proxy one, ...) came with a complete answer.
bool isTransportError(QNetworkReply::NetworkError error) {
    // Proxy failures and ProtocolFailure count as transport errors, as do the connection-level
    // codes that QNetworkReply numbers between NoError and the proxy errors.
    switch (error) {
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::UnknownProxyError:
        case QNetworkReply::ProtocolFailure:
            return true;
        default:
            return error > QNetworkReply::NoError &&
                   error < QNetworkReply::ProxyConnectionRefusedError;
    }
}

// How the answer ended, all but its body: a TextAnswer or a BytesAnswer.
template <class Answer>
Answer answerOf(const QNetworkReply& reply, const Transfer& transfer, const GetOptions& options) {
    Answer answer;
    const std::string url = reply.url().toString().toStdString();
    auto fail = [&](FetchError error, const std::string& text) {
        answer.error = error;
        answer.errorText = text;
        return answer;
    };
    // The stop reasons are checked before the reply's error, because an aborted reply always
    // reports an error of its own.
    if (transfer.silent) {
        return fail(FetchError::TimedOut, "the request to " + url + " timed out: no data for " +
                                              durationText(options.transferTimeout));
    }
    if (transfer.overDeadline) {
        return fail(FetchError::TimedOut, "the request to " + url +
                                              " timed out: not complete after " +
                                              durationText(options.deadline));
    }
    if (transfer.tooLarge) {
        return fail(FetchError::TooLarge, "the answer from " + url + " is too large: " +
                                              std::to_string(transfer.body.size()) +
                                              " bytes read, more than the limit of " +
                                              std::to_string(options.maxBytes) + " bytes");
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With no HTTP status there was no answer, and a transport error fails even when a status
    // came.
    if (!status.isValid() || isTransportError(reply.error()))
        return fail(FetchError::Network, reply.errorString().toStdString());
    // Any status counts as an answer here, together with its headers.
    answer.statusCode = status.toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs())
        answer.headers.emplace_back(name.toStdString(), value.toStdString());
    return answer;
}

// The rest of the body, once the answer is complete.
QByteArray takeBody(QNetworkReply& reply, Transfer& transfer) {
    // Bytes still unread are appended, and the exchange leaves the Transfer empty.
    transfer.body += reply.readAll();
    return std::exchange(transfer.body, {});
}

}  // namespace

void getText(const QUrl& url, const Headers& headers, const QObject* context, TextCallback done,
             const GetOptions& options) {
    // The Transfer is shared by the timers, the reader and the finished handler, so it lives as
    // long as any of them.
    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* reply = startGet(url, headers, context, options, transfer);
    auto finished = [reply, transfer, options, done = std::move(done)] {
        TextAnswer answer = answerOf<TextAnswer>(*reply, *transfer, options);
        if (answer.ok()) {
            // Only a successful answer is decoded, using the Content-Type header.
            DecodedText text =
                decodeBody(takeBody(*reply, *transfer), reply->rawHeader("Content-Type"));
            if (text.ok) {
                answer.body = std::move(text.text);
            } else {
                answer.error = FetchError::Undecodable;
                answer.errorText = std::move(text.error);
            }
        }
        done(answer);
    };
    // Connecting to `context` means the handler stops once the context is destroyed.
    abortWhenGone(
        reply, context,
        {QObject::connect(reply, &QNetworkReply::finished, context, std::move(finished))});
}

void getBytes(const QUrl& url, const Headers& headers, const QObject* context,
              ProgressCallback progress, BytesCallback done, const GetOptions& options) {
    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* reply = startGet(url, headers, context, options, transfer);
    auto progressed = [progress = std::move(progress)](qint64 received, qint64 total) {
        // Qt reports an unknown total as -1, which is passed on as nothing.
        if (progress)
            progress(received, total < 0 ? std::nullopt : std::optional<qint64>(total));
    };
    auto finished = [reply, transfer, options, done = std::move(done)] {
        BytesAnswer answer = answerOf<BytesAnswer>(*reply, *transfer, options);
        if (answer.ok())
            answer.body = takeBody(*reply, *transfer);
        done(answer);
    };
    abortWhenGone(
        reply, context,
        {QObject::connect(reply, &QNetworkReply::downloadProgress, context, std::move(progressed)),
         QObject::connect(reply, &QNetworkReply::finished, context, std::move(finished))});
}

}  // namespace net
