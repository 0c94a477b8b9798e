/*
 * Reads whole files into memory: fileBytes gives nothing when the file cannot be opened, and
 * requiredFileBytes turns that nothing into a std::runtime_error naming the path.
 */
#include "infoserver/common/file_bytes.h"

#include <QFile>
#include <stdexcept>

namespace infoserver::common {

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray requiredFileBytes(const QString& path) {
    std::optional<QByteArray> bytes = fileBytes(path);
    if (!bytes)
        throw std::runtime_error("cannot read " + path.toStdString());
    return *std::move(bytes);
}

}  // namespace infoserver::common
