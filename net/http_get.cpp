#include "net/http_get.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <stdexcept>

#include "net/network_access.h"
#include "net/text_decoding.h"

namespace net {

namespace {

// How an answer ended, apart from its body.
struct Outcome {
    FetchError error = FetchError::None;
    std::string errorText;
    int statusCode = 0;
    Headers headers;
};

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

QNetworkReply* startGet(const QUrl& url, const Headers& headers, const QObject* context,
                        const GetOptions& options, std::shared_ptr<bool> timedOut) {
    if (context == nullptr)
        throw std::invalid_argument("a GET needs a context object");
    QNetworkRequest request(url);
    // The manager's disk cache is for map tiles; feeds, answers and pictures are always fresh.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    if (options.ownConnection) {
        request.setRawHeader("Connection", "close");
        // HTTP/2 multiplexes over one kept connection and has no "Connection" header.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    QNetworkReply* reply = networkAccessManager().get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Queued: aborting emits finished, which must not reach a context in its destructor.

    if (options.transferTimeout.count() > 0) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        timer->setInterval(options.transferTimeout);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, timer,
                         qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start();
    }
    return reply;
}

// A request whose context is gone is of no use: its callback goes first, then the request.
void abortWhenGone(QNetworkReply* reply, const QObject* context,
                   std::vector<QMetaObject::Connection> callbacks) {
    QObject::connect(context, &QObject::destroyed, reply, [reply, callbacks] {
        for (const auto& callback : callbacks)
            QObject::disconnect(callback);
        if (reply->isRunning())
            reply->abort();
    });
}

Outcome outcomeOf(const QNetworkReply& reply, bool timedOut, const GetOptions& options) {
    if (timedOut) {
        return {FetchError::TimedOut,
                "the request to " + reply.url().toString().toStdString() +
                    " timed out: no data for " + durationText(options.transferTimeout),
                0,
                {}};
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int error = reply.error();
    // Qt reports HTTP error statuses as content (2xx) and server (4xx) errors; those are answers.
    const bool answered =
        status.isValid() && (error == QNetworkReply::NoError || (error >= 201 && error <= 299) ||
                             (error >= 401 && error <= 499));
    if (!answered)
        return {FetchError::Network, reply.errorString().toStdString(), 0, {}};
    Outcome outcome{FetchError::None, {}, status.toInt(), {}};
    for (const auto& [name, value] : reply.rawHeaderPairs())
        outcome.headers.emplace_back(name.toStdString(), value.toStdString());
    return outcome;
}

}  // namespace

void getText(const QUrl& url, const Headers& headers, const QObject* context, TextCallback done,
             const GetOptions& options) {
    auto timedOut = std::make_shared<bool>(false);
    QNetworkReply* reply = startGet(url, headers, context, options, timedOut);
    auto finished = [reply, timedOut, options, done = std::move(done)] {
        Outcome outcome = outcomeOf(*reply, *timedOut, options);
        TextAnswer answer{outcome.error,
                          std::move(outcome.errorText),
                          outcome.statusCode,
                          std::move(outcome.headers),
                          {}};
        if (answer.ok()) {
            DecodedText text = decodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
            if (text.ok) {
                answer.body = std::move(text.text);
            } else {
                answer.error = FetchError::Undecodable;
                answer.errorText = std::move(text.error);
            }
        }
        done(answer);
    };
    abortWhenGone(
        reply, context,
        {QObject::connect(reply, &QNetworkReply::finished, context, std::move(finished))});
}

void getBytes(const QUrl& url, const Headers& headers, const QObject* context,
              ProgressCallback progress, BytesCallback done, const GetOptions& options) {
    auto timedOut = std::make_shared<bool>(false);
    QNetworkReply* reply = startGet(url, headers, context, options, timedOut);
    auto progressed = [progress = std::move(progress)](qint64 received, qint64 total) {
        if (progress)
            progress(received, total < 0 ? std::nullopt : std::optional<qint64>(total));
    };
    auto finished = [reply, timedOut, options, done = std::move(done)] {
        Outcome outcome = outcomeOf(*reply, *timedOut, options);
        BytesAnswer answer{outcome.error,
                           std::move(outcome.errorText),
                           outcome.statusCode,
                           std::move(outcome.headers),
                           {}};
        if (answer.ok())
            answer.body = reply->readAll();
        done(answer);
    };
    abortWhenGone(
        reply, context,
        {QObject::connect(reply, &QNetworkReply::downloadProgress, context, std::move(progressed)),
         QObject::connect(reply, &QNetworkReply::finished, context, std::move(finished))});
}

}  // namespace net
