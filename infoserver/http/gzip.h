#pragma once

// gzip compression of whole answers.

#include <QByteArray>
#include <QByteArrayView>

namespace infoserver::http {

// The bytes as a gzip file (RFC 1952).
[[nodiscard]] QByteArray gzipCompressed(QByteArrayView bytes);

}  // namespace infoserver::http
