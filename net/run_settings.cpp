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

    if (auto text = value("KELIVISIO_INFO_API_URL")) {
        if (auto address = httpsAddress(*text, false))
            settings.infoApiUrl = *address;
        else
            problems.push_back(problem("KELIVISIO_INFO_API_URL", *text,
                                       "an address of the form https://host:port",
                                       settings.infoApiUrl.toStdString()));
    }
    if (auto text = value("KELIVISIO_ROUTING_HOST")) {
        if (auto host = hostName(*text))
            settings.routingHost = *host;
        else
            problems.push_back(problem("KELIVISIO_ROUTING_HOST", *text, "a host name",
                                       settings.routingHost.toStdString()));
    }
    if (auto text = value("KELIVISIO_PELIAS_PORT")) {
        if (auto port = portNumber(*text))
            settings.peliasPort = *port;
        else
            problems.push_back(problem("KELIVISIO_PELIAS_PORT", *text,
                                       "a port number from 1 to 65535",
                                       std::to_string(settings.peliasPort)));
    }
    if (auto text = value("KELIVISIO_TILE_URL")) {
        if (auto address = httpsAddress(*text, true))
            settings.tileUrl = *address;
        else
            problems.push_back(problem("KELIVISIO_TILE_URL", *text,
                                       "an address of the form https://host[/path]",
                                       settings.tileUrl.toStdString()));
    }
    auto limit = [&](const char* name, auto& setting, const char* unit) {
        auto text = value(name);
        if (!text)
            return;
        using Setting = std::remove_reference_t<decltype(setting)>;
        if (auto number = positiveNumber(*text)) {
            setting = Setting(*number);
        } else {
            qint64 current = 0;
            if constexpr (std::is_integral_v<Setting>)
                current = setting;
            else
                current = setting.count();
            problems.push_back(problem(name, *text, std::string("a positive number of ") + unit,
                                       std::to_string(current) + " " + unit));
        }
    };
    limit("KELIVISIO_FEED_DEADLINE", settings.feedDeadline, "seconds");
    limit("KELIVISIO_PICTURE_DEADLINE", settings.pictureDeadline, "seconds");
    limit("KELIVISIO_MAX_FEED_BYTES", settings.maxFeedBytes, "bytes");
    limit("KELIVISIO_MAX_SEARCH_BYTES", settings.maxSearchBytes, "bytes");
    limit("KELIVISIO_MAX_PICTURE_BYTES", settings.maxPictureBytes, "bytes");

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
