#pragma once

// What any HTTPS transfer of the program obeys: the certificates trusted besides the system's,
// deadlines and size caps. Compiled-in defaults that an installation or a test can override
// through environment variables of the same names, read once at start.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "net/environment_overrides.h"

namespace net {

struct RunSettings {
    // Read from the PEM file named by KELIVISIO_EXTRA_CA_CERTS, or else from the certificate of
    // the information server installed on this machine, if there is one; trusted besides the
    // system's.
    QList<QSslCertificate> extraCaCertificates;

    // What one transfer may take: the whole time, and the body's size after decompression.
    std::chrono::seconds feedDeadline{120};     // KELIVISIO_FEED_DEADLINE, in seconds
    std::chrono::seconds pictureDeadline{120};  // KELIVISIO_PICTURE_DEADLINE, in seconds
    qint64 maxFeedBytes = qint64(64) << 20;     // KELIVISIO_MAX_FEED_BYTES
    qint64 maxSearchBytes = qint64(8) << 20;    // KELIVISIO_MAX_SEARCH_BYTES
    qint64 maxPictureBytes = qint64(16) << 20;  // KELIVISIO_MAX_PICTURE_BYTES
};

// The certificate that the installed kelivisio-infoserver service makes for localhost.
[[nodiscard]] QString installedServerCertificate();

// The defaults with the overrides that `lookup` gives. A malformed value adds a message to
// `problems` and leaves the default. An empty value counts as unset. Without
// KELIVISIO_EXTRA_CA_CERTS the certificate file `serverCertificate` is trusted if it exists.
[[nodiscard]] RunSettings readRunSettings(
    const EnvironmentLookup& lookup, std::vector<std::string>& problems,
    const QString& serverCertificate = installedServerCertificate());

// The program's settings, read from the environment on first use; problems go to standard
// error.
[[nodiscard]] const RunSettings& runSettings();

}  // namespace net
