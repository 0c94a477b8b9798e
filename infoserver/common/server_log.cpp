#include "infoserver/common/server_log.h"

#include <QDateTime>
#include <cstdio>

namespace infoserver::common {

void serverLog(const QString& message) {
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            ' ' + message.toUtf8() + '\n';
    // One write per line, flushed, so that a reader of a pipe sees whole lines at once.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace infoserver::common
