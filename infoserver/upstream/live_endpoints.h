#pragma once

// The addresses of the live data's upstreams.

#include <QString>
#include <QUrl>

namespace infoserver::upstream {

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

// <host>/<api>/<path>, under the host's own path (a mirror's prefix) if it has one.
[[nodiscard]] QUrl roadWeatherUrl(const QUrl& host, const QString& api, const QString& path);
// The address of a preset's picture: the id percent-encoded as one path segment.
[[nodiscard]] QUrl pictureUrl(const QUrl& base, const QString& presetId);
// `base` without its query, and with `suffix` after its path less the trailing slashes.
[[nodiscard]] QUrl withPath(const QUrl& base, const QString& suffix);

}  // namespace infoserver::upstream
