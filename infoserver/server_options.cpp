#include "infoserver/server_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

bool parsePort(const QString& text, quint16* port) {
    bool isNumber = false;
    const uint value = text.toUInt(&isNumber);
    if (!isNumber || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

bool parseHttpsUrl(const QString& text, QUrl* url) {
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (parsed.scheme() != "https" && parsed.scheme() != "http"))
        return false;
    *url = parsed;
    return true;
}

}  // namespace

std::variant<ServerOptions, OptionsError> parseServerOptions(const QStringList& arguments,
                                                             const QString& defaultDataFolder) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The information server of Kelivisio: weather stations, road cameras and their pictures "
        "on one HTTPS port, a Pelias-style place search on another.");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption port("port", "Port of the information service (0: any free port).",
                                  "PORT", "13011");
    const QCommandLineOption peliasPort(
        "pelias-port", "Port of the place search (0: any free port).", "PORT", "14000");
    const QCommandLineOption listen("listen", "Address to listen on.", "ADDRESS", "127.0.0.1");
    const QCommandLineOption cert("cert", "PEM certificate (chain) of the server.", "FILE");
    const QCommandLineOption key("key", "PEM private key of the server.", "FILE");
    const QCommandLineOption demo("demo", "Serve made-up data from the data folder (default).");
    const QCommandLineOption live(
        "live", "Serve FMI's and Digitraffic's data, refreshed every 10 minutes.");
    const QCommandLineOption data("data", "Folder of the demo data and the place list.", "FOLDER",
                                  defaultDataFolder);
    const QCommandLineOption fmiUrl("fmi-url", "FMI WFS address (for --live).", "URL");
    const QCommandLineOption digitrafficUrl(
        "digitraffic-url", "Digitraffic weathercam station list address (for --live).", "URL");
    const QCommandLineOption picturesUrl("weathercam-url",
                                         "Base address of camera pictures (for --live).", "URL");
    const QCommandLineOption roadWeatherUrl(
        "roadweather-url", "Digitraffic road host of the road weather stations (for --live).",
        "URL");
    const QCommandLineOption roadWeatherApi(
        "roadweather-api", "Path of the road weather service under the road host (for --live).",
        "PATH", LiveEndpoints().roadWeatherApi);
    const QCommandLineOption idleTimeout(
        "idle-timeout",
        "Seconds a connection may go without sending a complete request before it is closed.",
        "SECONDS", "10");
    parser.addOptions({help, port, peliasPort, listen, cert, key, demo, live, data, fmiUrl,
                       digitrafficUrl, picturesUrl, roadWeatherUrl, roadWeatherApi, idleTimeout});

    const QString usage = parser.helpText();
    if (!parser.parse(arguments))
        return OptionsError{parser.errorText(), usage};
    if (parser.isSet(help))
        return OptionsError{{}, usage};
    if (!parser.positionalArguments().isEmpty())
        return OptionsError{"unexpected argument " + parser.positionalArguments().first(), usage};

    ServerOptions options;
    if (!parsePort(parser.value(port), &options.port))
        return OptionsError{"--port needs a port number, not " + parser.value(port), usage};
    if (!parsePort(parser.value(peliasPort), &options.peliasPort))
        return OptionsError{"--pelias-port needs a port number, not " + parser.value(peliasPort),
                            usage};
    if (!options.listen.setAddress(parser.value(listen)))
        return OptionsError{"--listen needs an IP address, not " + parser.value(listen), usage};
    bool isNumber = false;
    const double idleSeconds = parser.value(idleTimeout).toDouble(&isNumber);
    if (!isNumber || !(idleSeconds > 0) || idleSeconds > 24 * 3600)
        return OptionsError{
            "--idle-timeout needs seconds above 0, not " + parser.value(idleTimeout), usage};
    options.idleTimeout =
        std::chrono::milliseconds(std::max(1LL, std::llround(idleSeconds * 1000)));
    options.certificate = parser.value(cert);
    options.key = parser.value(key);
    if (options.certificate.isEmpty() != options.key.isEmpty())
        return OptionsError{"--cert and --key go together", usage};
    if (parser.isSet(demo) && parser.isSet(live))
        return OptionsError{"choose --demo or --live, not both", usage};
    options.live = parser.isSet(live);
    options.dataFolder = parser.value(data);
    const std::pair<const QCommandLineOption*, QUrl*> urls[] = {
        {&fmiUrl, &options.liveEndpoints.fmiWfs},
        {&digitrafficUrl, &options.liveEndpoints.digitrafficStations},
        {&picturesUrl, &options.liveEndpoints.weathercamPictures},
        {&roadWeatherUrl, &options.liveEndpoints.roadWeather}};
    for (const auto& [option, url] : urls) {
        if (parser.isSet(*option) && !parseHttpsUrl(parser.value(*option), url))
            return OptionsError{"--" + option->names().first() + " needs an http(s) address",
                                usage};
    }
    const QString api = parser.value(roadWeatherApi).trimmed();
    static const QRegularExpression kApiPath(
        QStringLiteral("^/?[A-Za-z0-9._~-]+(/[A-Za-z0-9._~-]+)*/?$"));
    if (!kApiPath.match(api).hasMatch() || api.split('/').contains(QStringLiteral("..")))
        return OptionsError{"--roadweather-api needs a path such as api/weather/v2, not " + api,
                            usage};
    options.liveEndpoints.roadWeatherApi = api;
    return options;
}
