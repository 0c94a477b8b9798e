/*
 * Builds FMI's WFS query for the last hour of observations in a box over Finland, fetches it
 * through the base class and turns the XML into stations with stationsFromFmiWfs. The stations
 * replace the kept list only when the answer and the conversion both pass the base class's checks;
 * otherwise the previous list stays.
 */
#include "infoserver/upstream/fmi_source.h"

#include <QUrlQuery>

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/fmi_observations.h"
#include "infoserver/upstream/measurement_names.h"

namespace infoserver::upstream {

FmiSource::FmiSource(QUrl wfs, QNetworkAccessManager& network, UpstreamShared& shared)
    : UpstreamSource("FMI observations", network, shared), mWfs(std::move(wfs)) {}

QUrl FmiSource::queryUrl() const {
    // One reading of the clock serves both ends, so the window is exactly 3600 seconds long.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QUrlQuery query;
    query.addQueryItem("service", "WFS");
    query.addQueryItem("version", "2.0.0");
    query.addQueryItem("request", "getFeature");
    query.addQueryItem("storedquery_id", "fmi::observations::weather::multipointcoverage");
    query.addQueryItem("bbox", "19.0,59.5,31.6,70.1");  // Finland
    query.addQueryItem("parameters", servedMeasurementCodes().join(','));
    query.addQueryItem("timestep", "10");
    query.addQueryItem("starttime", now.addSecs(-3600).toString(Qt::ISODate));
    query.addQueryItem("endtime", now.toString(Qt::ISODate));
    QUrl url = mWfs;
    url.setQuery(query);
    return url;
}

void FmiSource::refresh() {
    // A single URL is fetched, so its answer is the only element.
    fetch({queryUrl()}, [this](std::vector<UpstreamAnswer>& answers) { apply(answers[0]); });
}

void FmiSource::apply(const UpstreamAnswer& answer) {
    if (!usable(answer))
        return;
    FmiConversion converted = stationsFromFmiWfs(answer.body);
    // Left-out stations are logged even when the list as a whole is rejected below.
    logLeftOut(converted.dropped);
    if (!usableList(converted.error, converted.stations.empty()))
        return;
    // Only reached past both checks, so a failed or empty answer never clears the stations served
    // before.
    mStations = std::move(converted.stations);
    common::serverLog(
        QStringLiteral("FMI observations: %1 weather stations").arg(mStations.size()));
}

}  // namespace infoserver::upstream
