#pragma once

// Reading members of the upstreams' JSON answers, where any member may be missing or of
// another type than documented.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

#include "utils/src/json/json_text.h"

namespace infoserver::upstream {

namespace json_members {

// The member `key` of `object`, or null when `object` is no object or has no such member.
inline const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The member `key` of `object` when it is an array; null otherwise.
inline const Json* arrayMember(const Json& object, const char* key) {
    const Json* found = member(object, key);
    return found && found->is_array() ? found : nullptr;
}

// The trimmed text of a string value; empty for anything else.
inline QString text(const Json* value) {
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed()
                                       : QString();
}

// A time as Digitraffic writes it (ISO 8601 in UTC with a "Z"; one without a zone is taken as
// UTC too), in UTC; invalid for anything else.
[[nodiscard]] QDateTime utcTime(const Json* value);

// A finite number; nothing for anything else.
[[nodiscard]] std::optional<double> finiteNumber(const Json* value);

// A whole answer as a value; nothing, and the reason in `why`, for a text that is not JSON or
// that is nested deeper than the client reads (such a value is never built).
[[nodiscard]] std::optional<Json> parseAnswer(QByteArrayView bytes, QString* why = nullptr);

// `error`, and after it the parser's reason in brackets when there is one.
[[nodiscard]] inline QString withReason(const QString& error, const QString& why) {
    return why.isEmpty() ? error : error + " (" + why + ")";
}

}  // namespace json_members

}  // namespace infoserver::upstream
