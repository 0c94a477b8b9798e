/*
 * Each address is a function-local static built on its first call; the two feed addresses append
 * fixed paths to the result of INFO_API_URL(), which reads the run settings.
 */
#include "app/settings.h"

#include "net/run_settings.h"

const std::string& INFO_API_URL() {
    static const std::string url = net::runSettings().infoApiUrl.toStdString();
    return url;
}

const std::string& INFO_API_URL_WEATHER_INFO_FULL() {
    static const std::string url = INFO_API_URL() + "/weather/info/full";
    return url;
}

const std::string& INFO_API_URL_WEATHER_INFO_STATION() {
    static const std::string url = INFO_API_URL() + "/weather/info/station";
    return url;
}
