/*
 * Logs the Deprecation and Sunset headers of upstream answers, at most once per UTC day per
 * address. mLogged is keyed by the address without query and fragment, or by scheme and host alone
 * when byHost is set. The message adds the deprecation day when the header has the "@seconds"
 * form, and the sunset day when that parses. It also shows both raw headers, made printable.
 */
#include "infoserver/upstream/deprecation_notes.h"

#include "infoserver/common/server_log.h"

namespace infoserver::upstream {

namespace {

// A header's value as a log line may show it.
QString printable(const QByteArray& value) {
    QString shown;
    // Only the first 100 bytes are shown, and every byte outside printable ASCII, control or
    // non-ASCII alike, becomes '?'.
    for (const char c : value.left(100))
        shown += c >= 0x20 && c < 0x7f ? QChar(c) : QChar('?');
    return shown;
}

}  // namespace

void DeprecationNotes::note(const char* sourceName, const UpstreamAnswer& answer, bool byHost) {
    if (answer.deprecation.isEmpty() && answer.sunset.isEmpty())
        return;
    const QString address =
        answer.url
            .adjusted(byHost ? QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                             : QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString(QUrl::FullyEncoded);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // For an address never logged, value() gives an invalid date, which never equals today.
    if (mLogged.value(address) == today)
        return;
    mLogged.insert(address, today);
    const QDate sunset = sunsetDay(answer.sunset);
    QString message = QString::fromLatin1(sourceName) + ": " + address + " is deprecated";
    // RFC 9745 writes the day of the deprecation as "@<seconds since 1970>".
    bool isNumber = false;
    // A header without a leading '@', or with non-digits after it, leaves isNumber false, and the
    // message then has no "since" part.
    const qint64 since = answer.deprecation.trimmed().startsWith('@')
                             ? answer.deprecation.trimmed().mid(1).toLongLong(&isNumber)
                             : 0;
    if (isNumber)
        message +=
            " since " + QDateTime::fromSecsSinceEpoch(since, Qt::UTC).date().toString(Qt::ISODate);
    if (sunset.isValid())
        message += " and goes after " + sunset.toString(Qt::ISODate);
    message +=
        " (Deprecation: " + (answer.deprecation.isEmpty() ? "-" : printable(answer.deprecation)) +
        ", Sunset: " + (answer.sunset.isEmpty() ? "-" : printable(answer.sunset)) + ")";
    common::serverLog(message);
}

}  // namespace infoserver::upstream
