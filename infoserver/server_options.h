#pragma once

// The command line of kelivisio-infoserver.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <variant>

#include "infoserver/upstream/live_endpoints.h"

namespace infoserver {

struct ServerOptions {
    quint16 port = 13011;
    quint16 peliasPort = 14000;
    QHostAddress listen = QHostAddress::LocalHost;
    QString certificate;  // both empty: the default self-signed pair
    QString key;
    bool live = false;
    QString dataFolder;
    upstream::LiveEndpoints liveEndpoints;
    // A connection without a complete request for this long is closed.
    std::chrono::milliseconds idleTimeout{10000};
};

struct OptionsError {
    QString message;  // empty for --help, whose text is in `usage`
    QString usage;
};

// Parses the arguments (argv[0] first).
[[nodiscard]] std::variant<ServerOptions, OptionsError> parseServerOptions(
    const QStringList& arguments, const QString& defaultDataFolder);

}  // namespace infoserver
