/*
 * Parses an upstream answer's bytes as JSON. Any std::exception becomes an empty result and, when
 * why is given, its message cut to 200 characters.
 */
#include "infoserver/json_members.h"

#include <exception>

#include "utils/src/utils_base.h"

namespace infoserver_json {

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

}  // namespace infoserver_json
