/*
 * Holds the out-of-line helpers for reading upstream JSON: time and number conversion, and a
 * guarded parse that turns a parser exception into nothing plus a reason.
 */
#include "infoserver/upstream/json_members.h"

#include <cmath>
#include <exception>

#include "utils/src/utils_base.h"

namespace infoserver::upstream {

namespace json_members {

QDateTime utcTime(const Json* value) {
    QDateTime time = QDateTime::fromString(text(value), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // Qt reads a string with no zone as LocalTime; relabelling it UTC keeps its clock time instead
    // of shifting it by the server's offset.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

std::optional<double> finiteNumber(const Json* value) {
    if (value && value->is_number() && std::isfinite(value->get<double>()))
        return value->get<double>();
    return std::nullopt;
}

std::optional<Json> parseAnswer(QByteArrayView bytes, QString* why) {
    try {
        return parseJsonText(
            std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        if (why)
            *why = QString::fromUtf8(error.what()).left(200);
        return std::nullopt;
    }
}

}  // namespace json_members

}  // namespace infoserver::upstream
