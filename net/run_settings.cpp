/*
 * Builds the program's run settings from compiled-in defaults and environment overrides. Each
 * numeric setting goes to EnvironmentOverrides with its validator, a description of what is
 * accepted, and a lambda that turns a value into text. The CA list then comes from a named PEM
 * file or, failing that, from the installed server's certificate. runSettings keeps the result of
 * its first call for the rest of the process.
 */
#include "net/run_settings.h"

#include <QFileInfo>

namespace net {

QString installedServerCertificate() {
    return QStringLiteral(KELIVISIO_INSTALLED_SERVER_CERTIFICATE);
}

RunSettings readRunSettings(const EnvironmentLookup& lookup, std::vector<std::string>& problems,
                            const QString& serverCertificate) {
    RunSettings settings;
    EnvironmentOverrides overrides(lookup, problems);
    // The lambdas render a setting for messages: a feedDeadline of 120 gives "120 seconds", and a
    // maxSearchBytes of 8 << 20 gives "8388608 bytes".
    const auto seconds = [](std::chrono::seconds setting) {
        return std::to_string(setting.count()) + " seconds";
    };
    const auto bytes = [](qint64 setting) { return std::to_string(setting) + " bytes"; };
    overrides.take("KELIVISIO_FEED_DEADLINE", settings.feedDeadline, positiveNumber,
                   "a positive number of seconds", seconds);
    overrides.take("KELIVISIO_PICTURE_DEADLINE", settings.pictureDeadline, positiveNumber,
                   "a positive number of seconds", seconds);
    overrides.take("KELIVISIO_MAX_FEED_BYTES", settings.maxFeedBytes, positiveNumber,
                   "a positive number of bytes", bytes);
    overrides.take("KELIVISIO_MAX_SEARCH_BYTES", settings.maxSearchBytes, positiveNumber,
                   "a positive number of bytes", bytes);
    overrides.take("KELIVISIO_MAX_PICTURE_BYTES", settings.maxPictureBytes, positiveNumber,
                   "a positive number of bytes", bytes);

    // An explicit KELIVISIO_EXTRA_CA_CERTS wins outright: the installed certificate is not read
    // even when the named file yields no certificates, and the list then stays empty.
    if (auto text = overrides.value("KELIVISIO_EXTRA_CA_CERTS")) {
        settings.extraCaCertificates = QSslCertificate::fromPath(*text, QSsl::Pem);
        if (settings.extraCaCertificates.isEmpty())
            overrides.report("KELIVISIO_EXTRA_CA_CERTS", *text,
                             "a readable PEM file of CA certificates",
                             "the system's CA certificates only");
    } else if (QFileInfo::exists(serverCertificate)) {
        // The local server of an installation, reached at the default address.
        settings.extraCaCertificates = QSslCertificate::fromPath(serverCertificate, QSsl::Pem);
        // A certificate file that exists but cannot be read is reported and leaves the list empty,
        // so only the system's CAs are trusted.
        if (settings.extraCaCertificates.isEmpty())
            overrides.report("cannot read a PEM certificate from " +
                             serverCertificate.toStdString() +
                             " (the local information server's); not trusting it");
    }
    return settings;
}

const RunSettings& runSettings() {
    // A function-local static is initialized once, on the first call, and C++ makes that
    // thread-safe; later changes to the environment are not seen. readRunSettings takes its
    // default serverCertificate here.
    static const RunSettings settings =
        fromProcessEnvironment([](const EnvironmentLookup& lookup, auto& problems) {
            return readRunSettings(lookup, problems);
        });
    return settings;
}

}  // namespace net
