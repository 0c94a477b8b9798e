/*
 * Formats and parses the fixed HTTP date form in the C locale, so day and month names stay
 * English.
 */
#include "infoserver/http/http_date.h"

#include <QLocale>

namespace infoserver::http {

QByteArray httpDate(const QDateTime& time) {
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QDateTime parseHttpDate(QByteArrayView text) {
    const QDateTime time = QLocale::c().toDateTime(
        QString::fromLatin1(text.trimmed()), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!time.isValid())
        return {};
    // The fields are taken as UTC; GMT is only a literal in the format.
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

}  // namespace infoserver::http
