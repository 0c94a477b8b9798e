/*
 * Builds a parser holding every option and its default, then turns the arguments into either a
 * ServerOptions or an OptionsError that carries a message and the help text. parseServerOptions
 * first handles parse failures, --help and stray arguments. It then calls readConnection and
 * readData in that order; each fills its share of the options and returns the first problem it
 * finds, and the first problem ends the whole parse. Every error carries the same usage text,
 * taken from the parser before parsing.
 */
#include "infoserver/server_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace infoserver {

namespace {

// The options as the parser knows them, in the order of the help text.
struct CommandLine {
    // Only `data` is set in the initializer list, because its default comes from the constructor's
    // argument; the rest use in-class initializers.
    explicit CommandLine(const QString& defaultDataFolder)
        : data("data", "Folder of the demo data and the place list.", "FOLDER", defaultDataFolder) {
        // The constructor body runs after every option member has been built, so addOptions below
        // sees them all complete.
        parser.setApplicationDescription(
            "The information server of Kelivisio: weather stations, road cameras and their "
            "pictures on one HTTPS port, a Pelias-style place search on another.");
        // This list sets the order of the options in the help text.
        parser.addOptions({help, port, peliasPort, listen, cert, key, demo, live, data, fmiUrl,
                           digitrafficUrl, picturesUrl, roadWeatherUrl, roadWeatherApi,
                           idleTimeout});
    }

    QCommandLineParser parser;
    const QCommandLineOption help{QStringList{"h", "help"}, "Show this help."};
    // Defaults are strings that readConnection parses like user input, so a bad default would be
    // reported as an option error.
    const QCommandLineOption port{"port", "Port of the information service (0: any free port).",
                                  "PORT", "13011"};
    const QCommandLineOption peliasPort{
        "pelias-port", "Port of the place search (0: any free port).", "PORT", "14000"};
    const QCommandLineOption listen{"listen", "Address to listen on.", "ADDRESS", "127.0.0.1"};
    const QCommandLineOption cert{"cert", "PEM certificate (chain) of the server.", "FILE"};
    const QCommandLineOption key{"key", "PEM private key of the server.", "FILE"};
    const QCommandLineOption demo{"demo", "Serve made-up data from the data folder (default)."};
    const QCommandLineOption live{
        "live", "Serve FMI's and Digitraffic's data, refreshed every 10 minutes."};
    const QCommandLineOption data;
    const QCommandLineOption fmiUrl{"fmi-url", "FMI WFS address (for --live).", "URL"};
    const QCommandLineOption digitrafficUrl{
        "digitraffic-url", "Digitraffic weathercam station list address (for --live).", "URL"};
    const QCommandLineOption picturesUrl{"weathercam-url",
                                         "Base address of camera pictures (for --live).", "URL"};
    const QCommandLineOption roadWeatherUrl{
        "roadweather-url", "Digitraffic road host of the road weather stations (for --live).",
        "URL"};
    // The default comes from a default-built LiveEndpoints, so the help shows the same path the
    // struct starts with.
    const QCommandLineOption roadWeatherApi{
        "roadweather-api", "Path of the road weather service under the road host (for --live).",
        "PATH", upstream::LiveEndpoints().roadWeatherApi};
    const QCommandLineOption idleTimeout{
        "idle-timeout",
        "Seconds a connection may go without sending a complete request before it is closed.",
        "SECONDS", "10"};
};

// Accepts 0 to 65535 and leaves *port untouched on failure; for example "65536" fails and "0" is
// kept as 0.
bool parsePort(const QString& text, quint16* port) {
    bool isNumber = false;
    const uint value = text.toUInt(&isNumber);
    if (!isNumber || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// Accepts http as well as https and needs a non-empty host; *url stays unchanged on failure.
bool parseHttpsUrl(const QString& text, QUrl* url) {
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (parsed.scheme() != "https" && parsed.scheme() != "http"))
        return false;
    *url = parsed;
    return true;
}

// The ports, the address, the idle time-out and the certificate into `options`; what is wrong
// with them, if anything.
std::optional<QString> readConnection(const CommandLine& line, ServerOptions* options) {
    const QCommandLineParser& parser = line.parser;
    if (!parsePort(parser.value(line.port), &options->port))
        return "--port needs a port number, not " + parser.value(line.port);
    if (!parsePort(parser.value(line.peliasPort), &options->peliasPort))
        return "--pelias-port needs a port number, not " + parser.value(line.peliasPort);
    if (!options->listen.setAddress(parser.value(line.listen)))
        return "--listen needs an IP address, not " + parser.value(line.listen);
    bool isNumber = false;
    const double idleSeconds = parser.value(line.idleTimeout).toDouble(&isNumber);
    // Written as !(x > 0) so that NaN fails as well; the upper bound is one day, 86400 seconds.
    if (!isNumber || !(idleSeconds > 0) || idleSeconds > 24 * 3600)
        return "--idle-timeout needs seconds above 0, not " + parser.value(line.idleTimeout);
    // Seconds become rounded milliseconds with a 1 ms floor, for example 10 gives 10000 ms, while
    // 0.0004 rounds to 0 and is raised to 1.
    options->idleTimeout =
        std::chrono::milliseconds(std::max(1LL, std::llround(idleSeconds * 1000)));
    options->certificate = parser.value(line.cert);
    options->key = parser.value(line.key);
    // One of the two without the other is refused; both given or both empty passes.
    if (options->certificate.isEmpty() != options->key.isEmpty())
        return QStringLiteral("--cert and --key go together");
    return std::nullopt;
}

// Demo or live, the data folder and the upstreams into `options`; what is wrong with them, if
// anything.
std::optional<QString> readData(const CommandLine& line, ServerOptions* options) {
    const QCommandLineParser& parser = line.parser;
    // --demo is only checked here for the conflict; without --live the server runs in demo mode
    // either way.
    if (parser.isSet(line.demo) && parser.isSet(line.live))
        return QStringLiteral("choose --demo or --live, not both");
    options->live = parser.isSet(line.live);
    options->dataFolder = parser.value(line.data);
    // Pairs each URL option with the field it fills, so one loop checks all four; an option that
    // is not set leaves that field's default alone.
    const std::pair<const QCommandLineOption*, QUrl*> urls[] = {
        {&line.fmiUrl, &options->liveEndpoints.fmiWfs},
        {&line.digitrafficUrl, &options->liveEndpoints.digitrafficStations},
        {&line.picturesUrl, &options->liveEndpoints.weathercamPictures},
        {&line.roadWeatherUrl, &options->liveEndpoints.roadWeather}};
    for (const auto& [option, url] : urls) {
        if (parser.isSet(*option) && !parseHttpsUrl(parser.value(*option), url))
            return "--" + option->names().first() + " needs an http(s) address";
    }
    const QString api = parser.value(line.roadWeatherApi).trimmed();
    static const QRegularExpression kApiPath(
        QStringLiteral("^/?[A-Za-z0-9._~-]+(/[A-Za-z0-9._~-]+)*/?$"));
    // The pattern allows an optional leading and trailing slash around segments of letters, digits
    // and ._~-, so an empty path fails. Because dots are allowed inside a segment, "a/../b"
    // matches the pattern and is caught only by the ".." segment check.
    if (!kApiPath.match(api).hasMatch() || api.split('/').contains(QStringLiteral("..")))
        return "--roadweather-api needs a path such as api/weather/v2, not " + api;
    // The trimmed form is what gets stored.
    options->liveEndpoints.roadWeatherApi = api;
    return std::nullopt;
}

}  // namespace

std::variant<ServerOptions, OptionsError> parseServerOptions(const QStringList& arguments,
                                                             const QString& defaultDataFolder) {
    CommandLine line(defaultDataFolder);
    QCommandLineParser& parser = line.parser;
    const QString usage = parser.helpText();
    // parse fails on unknown options or on an option that is missing its value.
    if (!parser.parse(arguments))
        return OptionsError{parser.errorText(), usage};
    // An empty message marks --help, so the caller can print the usage without reporting an error.
    if (parser.isSet(line.help))
        return OptionsError{{}, usage};
    // No positional arguments are accepted; only the first one is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return OptionsError{"unexpected argument " + parser.positionalArguments().first(), usage};
    ServerOptions options;
    // Connection checks run first, so when both groups are wrong, the connection error is the one
    // reported.
    if (auto error = readConnection(line, &options))
        return OptionsError{*error, usage};
    if (auto error = readData(line, &options))
        return OptionsError{*error, usage};
    return options;
}

}  // namespace infoserver
