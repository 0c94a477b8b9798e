#pragma once

// Whole files read at start-up: the demo data, the TLS identity, test data.

#include <QByteArray>
#include <QString>
#include <optional>

namespace infoserver::common {

// The file's bytes, or nothing when it cannot be opened.
[[nodiscard]] std::optional<QByteArray> fileBytes(const QString& path);

// The file's bytes; throws std::runtime_error "cannot read <path>" when it cannot be opened.
[[nodiscard]] QByteArray requiredFileBytes(const QString& path);

}  // namespace infoserver::common
