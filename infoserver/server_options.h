#pragma once

// The command line of kelivisio-infoserver.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <variant>

struct LiveEndpoints {
    QUrl fmiWfs{QStringLiteral("https://opendata.fmi.fi/wfs")};
    // The camera list; the times of their newest pictures are at this + "/data".
    QUrl digitrafficStations{
        QStringLiteral("https://tie.digitraffic.fi/api/weathercam/v1/stations")};
    // A picture is this + "/" + the percent-encoded preset id + ".jpg".
    QUrl weathercamPictures{QStringLiteral("https://weathercam.digitraffic.fi")};
    // Digitraffic's road host and the path of its road weather service under it: stations,
    // stations/data, sensors, forecast-sections and forecast-sections/forecasts. The version is
    // part of the path, so that the next one is a setting.
    QUrl roadWeather{QStringLiteral("https://tie.digitraffic.fi")};
    QString roadWeatherApi = QStringLiteral("api/weather/v2");
};

struct ServerOptions {
    quint16 port = 13011;
    quint16 peliasPort = 14000;
    QHostAddress listen = QHostAddress::LocalHost;
    QString certificate;  // both empty: the default self-signed pair
    QString key;
    bool live = false;
    QString dataFolder;
    LiveEndpoints liveEndpoints;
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
