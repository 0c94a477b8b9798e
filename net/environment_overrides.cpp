/*
 * Parses setting values taken from environment variables, each parser giving nothing for a
 * malformed value. It also reads the process environment, writes problems to standard error, and
 * words the reports for EnvironmentOverrides.
 */
#include "net/environment_overrides.h"

#include <QUrl>
#include <iostream>

namespace net {

std::optional<QString> processEnvironment(const char* name) {
    // Unset is told apart from set-but-empty. value() then treats an empty value as unset as well.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

void reportProblems(const std::vector<std::string>& problems) {
    for (const auto& message : problems)
        std::cerr << "kelivisio: " << message << '\n';
}

std::optional<QString> httpsAddress(const QString& value, bool allowPath) {
    // A value is refused when it is malformed under StrictMode, uses a scheme other than https,
    // has no host, or carries user info, a query or a fragment.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    // Without allowPath, only an empty path or "/" passes.
    if (!allowPath && !url.path().isEmpty() && url.path() != "/")
        return std::nullopt;
    QString text = url.toString(QUrl::FullyEncoded);
    // All trailing slashes are dropped; for example, a path of "/tiles//" ends as "/tiles".
    while (text.endsWith('/'))
        text.chop(1);
    return text;
}

std::optional<QString> hostName(const QString& value) {
    QUrl url;
    // StrictMode makes setHost refuse a malformed host, which leaves the URL invalid.
    url.setHost(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

std::optional<int> portNumber(const QString& value) {
    bool ok = false;
    const int port = value.toInt(&ok);
    // A non-number, and 0 or anything above 65535, is refused.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<qint64> positiveNumber(const QString& value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // Zero and negative values are refused.
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

std::optional<QString> EnvironmentOverrides::value(const char* name) const {
    std::optional<QString> text = mLookup(name);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

void EnvironmentOverrides::report(const char* name, const QString& value,
                                  const std::string& expected, const std::string& instead) {
    // For example, name P, value "x", expected "a port" and instead "443" give: P="x" is not a
    // port; using 443 instead.
    report(std::string(name) + "=\"" + value.toStdString() + "\" is not " + expected + "; using " +
           instead + " instead");
}

}  // namespace net
