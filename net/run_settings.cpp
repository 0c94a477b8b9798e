#include "net/run_settings.h"

#include <QFileInfo>
#include <QUrl>
#include <iostream>
#include <type_traits>

namespace net {

namespace {

// An https address without query or fragment; `allowPath` admits a path prefix (tile servers
// may live under one). Gives the address without a trailing slash, or nothing.
std::optional<QString> httpsAddress(const QString& value, bool allowPath) {
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    if (!allowPath && !url.path().isEmpty() && url.path() != "/")
        return std::nullopt;
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith('/'))
        text.chop(1);
    return text;
}

std::optional<QString> hostName(const QString& value) {
    QUrl url;
    url.setHost(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

std::optional<int> portNumber(const QString& value) {
    bool ok = false;
    const int port = value.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<qint64> positiveNumber(const QString& value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

std::string problem(const char* name, const QString& value, const std::string& expected,
                    const std::string& instead) {
    return std::string(name) + "=\"" + value.toStdString() + "\" is not " + expected + "; using " +
           instead + " instead";
}

}  // namespace

RunSettings defaultRunSettings() {
    RunSettings settings;
    settings.infoApiUrl = KELIVISIO_DEFAULT_INFO_API_URL;
    settings.routingHost = KELIVISIO_DEFAULT_ROUTING_HOST;
    settings.peliasPort = KELIVISIO_DEFAULT_PELIAS_PORT;
    settings.tileUrl = KELIVISIO_DEFAULT_TILE_URL;
    return settings;
}

QString installedServerCertificate() {
    return QStringLiteral(KELIVISIO_INSTALLED_SERVER_CERTIFICATE);
}

RunSettings readRunSettings(const EnvironmentLookup& lookup, std::vector<std::string>& problems,
                            const QString& serverCertificate) {
    RunSettings settings = defaultRunSettings();
    auto value = [&](const char* name) -> std::optional<QString> {
        std::optional<QString> text = lookup(name);
        if (text && text->isEmpty())
            return std::nullopt;
        return text;
    };

    // Takes the variable's value when `parse` accepts it; else reports it with `shown`, the
    // setting kept.
    auto take = [&](const char* name, auto& setting, auto parse, const std::string& expected,
                    auto shown) {
        auto text = value(name);
        if (!text)
            return;
        if (auto parsed = parse(*text))
            setting = std::remove_reference_t<decltype(setting)>(*parsed);
        else
            problems.push_back(problem(name, *text, expected, shown(setting)));
    };
    const auto asText = [](const QString& setting) { return setting.toStdString(); };
    take(
        "KELIVISIO_INFO_API_URL", settings.infoApiUrl,
        [](const QString& text) { return httpsAddress(text, false); },
        "an address of the form https://host:port", asText);
    take("KELIVISIO_ROUTING_HOST", settings.routingHost, hostName, "a host name", asText);
    take("KELIVISIO_PELIAS_PORT", settings.peliasPort, portNumber, "a port number from 1 to 65535",
         [](int port) { return std::to_string(port); });
    take(
        "KELIVISIO_TILE_URL", settings.tileUrl,
        [](const QString& text) { return httpsAddress(text, true); },
        "an address of the form https://host[/path]", asText);

    const auto seconds = [](std::chrono::seconds setting) {
        return std::to_string(setting.count()) + " seconds";
    };
    const auto bytes = [](qint64 setting) { return std::to_string(setting) + " bytes"; };
    take("KELIVISIO_FEED_DEADLINE", settings.feedDeadline, positiveNumber,
         "a positive number of seconds", seconds);
    take("KELIVISIO_PICTURE_DEADLINE", settings.pictureDeadline, positiveNumber,
         "a positive number of seconds", seconds);
    take("KELIVISIO_MAX_FEED_BYTES", settings.maxFeedBytes, positiveNumber,
         "a positive number of bytes", bytes);
    take("KELIVISIO_MAX_SEARCH_BYTES", settings.maxSearchBytes, positiveNumber,
         "a positive number of bytes", bytes);
    take("KELIVISIO_MAX_PICTURE_BYTES", settings.maxPictureBytes, positiveNumber,
         "a positive number of bytes", bytes);

    if (auto text = value("KELIVISIO_EXTRA_CA_CERTS")) {
        settings.extraCaCertificates = QSslCertificate::fromPath(*text, QSsl::Pem);
        if (settings.extraCaCertificates.isEmpty())
            problems.push_back(problem("KELIVISIO_EXTRA_CA_CERTS", *text,
                                       "a readable PEM file of CA certificates",
                                       "the system's CA certificates only"));
    } else if (QFileInfo::exists(serverCertificate)) {
        // The local server of an installation, reached at the default address.
        settings.extraCaCertificates = QSslCertificate::fromPath(serverCertificate, QSsl::Pem);
        if (settings.extraCaCertificates.isEmpty())
            problems.push_back("cannot read a PEM certificate from " +
                               serverCertificate.toStdString() +
                               " (the local information server's); not trusting it");
    }
    return settings;
}

const RunSettings& runSettings() {
    static const RunSettings settings = [] {
        std::vector<std::string> problems;
        RunSettings read = readRunSettings(
            [](const char* name) -> std::optional<QString> {
                if (!qEnvironmentVariableIsSet(name))
                    return std::nullopt;
                return qEnvironmentVariable(name);
            },
            problems);
        for (const auto& message : problems)
            std::cerr << "kelivisio: " << message << '\n';
        return read;
    }();
    return settings;
}

}  // namespace net
