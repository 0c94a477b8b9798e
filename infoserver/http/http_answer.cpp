#include "infoserver/http/http_answer.h"
#include "utils/src/json/json_text.h"

namespace infoserver::http {

HttpAnswer HttpAnswer::json(const Json& value, int status) {
    // Replacing invalid UTF-8 keeps a bad recorded answer from throwing here.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {status, "application/json; charset=utf-8", QByteArray::fromStdString(text), {}};
}

HttpAnswer HttpAnswer::jpeg(QByteArray picture) {
    return {200, "image/jpeg", std::move(picture), {}};
}

HttpAnswer HttpAnswer::text(int status, const QString& message) {
    return {status, "text/plain; charset=utf-8", message.toUtf8() + '\n', {}};
}

}  // namespace infoserver::http
