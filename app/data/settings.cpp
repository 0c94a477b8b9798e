/*
 * Resolves the server addresses from compiled-in defaults and environment overrides, then derives
 * each endpoint once and keeps it for the life of the process.
 */
#include "app/data/settings.h"

#include "net/environment_overrides.h"

ServerAddresses readServerAddresses(const net::EnvironmentLookup& lookup,
                                    std::vector<std::string>& problems) {
    ServerAddresses addresses{KELIVISIO_DEFAULT_INFO_API_URL, KELIVISIO_DEFAULT_TILE_URL};
    net::EnvironmentOverrides overrides(lookup, problems);
    overrides.takeText(
        "KELIVISIO_INFO_API_URL", addresses.infoApiUrl,
        [](const QString& text) { return net::httpsAddress(text, false); },
        "an address of the form https://host:port");
    overrides.takeText(
        "KELIVISIO_TILE_URL", addresses.tileUrl,
        [](const QString& text) { return net::httpsAddress(text, true); },
        "an address of the form https://host[/path]");
    return addresses;
}

const ServerAddresses& serverAddresses() {
    // As a function-local static, the environment is read on the first call only, so later changes
    // to it are not seen.
    static const ServerAddresses addresses = net::fromProcessEnvironment(readServerAddresses);
    return addresses;
}

const std::string& INFO_API_URL() {
    static const std::string url = serverAddresses().infoApiUrl.toStdString();
    return url;
}

const std::string& INFO_API_URL_WEATHER_INFO_FULL() {
    // Built on INFO_API_URL, so an overridden base carries into this endpoint.
    static const std::string url = INFO_API_URL() + "/weather/info/full";
    return url;
}

const std::string& INFO_API_URL_WEATHER_INFO_STATION() {
    static const std::string url = INFO_API_URL() + "/weather/info/station";
    return url;
}
