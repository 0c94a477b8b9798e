/*
 * Runs one GET under a size cap, a silence time-out and an overall deadline, and turns the
 * finished reply into an UpstreamAnswer. One Transfer is shared by the three handlers on the
 * reply. The deadline timer and the readyRead reader set its failure before they abort, and the
 * finished handler reads it to say why. The body is gathered chunk by chunk as it arrives, and
 * answerOf reads any remainder before it judges the status and the errors.
 */
#include "infoserver/upstream/upstream_fetch.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "infoserver/http/http_date.h"

namespace infoserver::upstream {

namespace {

struct Transfer {
    QByteArray body;
    QString failure;  // set before an abort, so that `finished` knows why
    bool pastDeadline = false;
};

}  // namespace

QDateTime retryAfterTime(const QByteArray& value, const QDateTime& nowUtc) {
    bool isNumber = false;
    const qint64 seconds = value.trimmed().toLongLong(&isNumber);
    if (isNumber)
        return seconds >= 0 && seconds <= 7 * 24 * 3600 ? nowUtc.addSecs(seconds) : QDateTime();
    return http::parseHttpDate(value);
}

QDate sunsetDay(const QByteArray& value) {
    QString text = QString::fromLatin1(value).trimmed();
    // The weekday and comma are dropped. The first three blank-separated words are read as day,
    // month and year in the C locale, so English month abbreviations parse whatever the system
    // locale is.
    if (const qsizetype comma = text.indexOf(','); comma >= 0)
        text = text.mid(comma + 1).trimmed();
    return QLocale::c().toDate(text.section(' ', 0, 2), QStringLiteral("d MMM yyyy"));
}

namespace {

// What came of a finished reply, with its transfer's failure, if any.
UpstreamAnswer answerOf(QNetworkReply* reply, Transfer& transfer, const UpstreamLimits& limits) {
    UpstreamAnswer answer;
    answer.url = reply->url();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.deprecation = reply->rawHeader("Deprecation");
    answer.sunset = reply->rawHeader("Sunset");
    answer.pastDeadline = transfer.pastDeadline;
    // 429 and 503 count as busy whatever else failed, and only they have Retry-After read.
    answer.busy = answer.status == 429 || answer.status == 503;
    if (answer.busy)
        answer.retryAfterUtc =
            retryAfterTime(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
    if (transfer.failure.isEmpty() && reply->error() == QNetworkReply::NoError &&
        answer.status == 200) {
        // Bytes that came after the last readyRead are read here and checked against the same cap.
        const QByteArray rest = reply->readAll();
        if (transfer.body.size() + rest.size() > limits.maxBytes)
            transfer.failure =
                QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
        else
            transfer.body += rest;
    }
    // The transfer's own failure comes first, because an abort by the deadline or the cap also
    // shows as a cancelled reply. A cancel with no transfer failure is left to the silence
    // time-out set by setTransferTimeout.
    if (!transfer.failure.isEmpty())
        answer.failure = transfer.failure;
    else if (answer.status != 0 && answer.status != 200)
        answer.failure = QStringLiteral("status %1").arg(answer.status);
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        answer.failure =
            QStringLiteral("nothing came for %1 s").arg(limits.silence.count() / 1000.0);
    else if (reply->error() != QNetworkReply::NoError)
        answer.failure = reply->errorString();
    // The body goes out only when nothing failed, so a failed answer has an empty body.
    if (answer.failure.isEmpty())
        answer.body = std::move(transfer.body);
    return answer;
}

}  // namespace

void fetchUpstream(QNetworkAccessManager& network, QNetworkRequest request,
                   const UpstreamLimits& limits, QObject* context,
                   std::function<void(UpstreamAnswer)> done) {
    // This time-out restarts whenever bytes come, so it alone cannot end a slow trickle.
    request.setTransferTimeout(static_cast<int>(limits.silence.count()));
    QNetworkReply* reply = network.get(request);
    auto transfer = std::make_shared<Transfer>();

    // An answer that trickles in never falls silent; the deadline ends it all the same.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer, limits] {
        transfer->pastDeadline = true;
        transfer->failure =
            QStringLiteral("no whole answer within %1 s").arg(limits.deadline.count() / 1000.0);
        reply->abort();
    });
    deadline->start(limits.deadline);

    // Read as it comes, so that the cap counts the bytes after decompression.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limits] {
        if (!transfer->failure.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        if (transfer->body.size() + chunk.size() > limits.maxBytes) {
            transfer->failure =
                QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
            // The failure is set before the abort, since the abort leads to finished and answerOf
            // must see why.
            transfer->body.clear();
            reply->abort();
            return;
        }
        transfer->body += chunk;
    });

    // With context as the receiver, done runs on context's thread and never once context is
    // destroyed. deleteLater keeps the reply alive while answerOf reads it.
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, transfer, done = std::move(done), limits] {
                         reply->deleteLater();
                         done(answerOf(reply, *transfer, limits));
                     });
}

}  // namespace infoserver::upstream
