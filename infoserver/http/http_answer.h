#pragma once

// One complete HTTP answer of the server: status, content type, body and further headers.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include "utils/src/json/json_text.h"

namespace infoserver::http {

struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Without a Cache-Control of its own, an answer is sent with "no-cache".
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] static HttpAnswer json(const Json& value, int status = 200);
    [[nodiscard]] static HttpAnswer jpeg(QByteArray picture);
    // A short plain-text answer, for errors.
    [[nodiscard]] static HttpAnswer text(int status, const QString& message);
};

}  // namespace infoserver::http
