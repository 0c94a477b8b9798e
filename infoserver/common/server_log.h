#pragma once

// The server's console log: one line per call on standard output, with a UTC time stamp.

#include <QString>

namespace infoserver::common {

void serverLog(const QString& message);

}  // namespace infoserver::common
