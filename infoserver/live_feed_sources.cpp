// The live feed's weather sources: what the observations, the road weather stations and the road
// forecasts become in the feed.

#include "infoserver/fmi_observations.h"
#include "infoserver/forecast_sections.h"
#include "infoserver/live_feed.h"
#include "infoserver/server_log.h"

namespace {

// A sensor list or section list fetched 23 hours ago is reused, one fetched 24 hours ago is
// fetched again with the next refresh.
constexpr qint64 kListLifetimeSecs = 24 * 3600;  // sensor list and forecast sections

// Whether a list that changes seldom, last fetched at `fetchedUtc` (never: invalid), is to be
// fetched again.
bool listDue(const QDateTime& fetchedUtc) {
    return !fetchedUtc.isValid() ||
           fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) >= kListLifetimeSecs;
}

}  // namespace

// Dropped stations are logged at each call, even when the answer is kept; an answer with no error
// but no stations counts as unusable, so an empty list never replaces good data.
bool LiveFeed::usableStations(const char* sourceName, const QStringList& dropped,
                              const QString& error, bool noStations) {
    const QString name = QString::fromLatin1(sourceName);
    for (const QString& station : dropped)
        serverLog(name + ": left out " + station);
    if (error.isEmpty() && !noStations)
        return true;
    serverLog(name + ": unusable answer (" +
              (error.isEmpty() ? QStringLiteral("no stations") : error) +
              "); keeping the last good data");
    return false;
}

void LiveFeed::refreshFmi() {
    fetchSource(kFmi, {fmiQueryUrl()},
                [this](std::vector<UpstreamAnswer>& answers) { applyStations(answers[0]); });
}

void LiveFeed::refreshRoadWeather() {
    // The station list and its data are always fetched; the sensor list is added as a third
    // address only when due, which is why the number of answers decides whether it is applied.
    QList<QUrl> urls{roadUrl("stations"), roadUrl("stations/data")};
    if (listDue(mRoadSensorsFetchedUtc))
        urls << roadUrl("sensors");
    fetchSource(kRoadWeather, urls, [this](std::vector<UpstreamAnswer>& answers) {
        // The sensor list goes first, so the stations of the same refresh are converted with the
        // newest sensor list.
        if (answers.size() > 2)
            applyRoadSensors(answers[2]);
        applyRoadWeather(answers[0], answers[1]);
    });
}

void LiveFeed::refreshForecasts() {
    // The forecasts come first, so they are answers[0] in every case; the sections, and thus
    // answers[1], are added only when their list is due.
    QList<QUrl> urls{roadUrl("forecast-sections/forecasts")};
    if (listDue(mSectionsFetchedUtc))
        urls << roadUrl("forecast-sections");
    fetchSource(kForecasts, urls, [this](std::vector<UpstreamAnswer>& answers) {
        const Source& source = mSources[kForecasts];
        // A section list that fails to convert or is empty keeps the last index and leaves
        // mSectionsFetchedUtc unchanged, so the list is due again at the next refresh.
        if (answers.size() > 1 && usable(source, answers[1])) {
            ForecastSectionsConversion sections = forecastSectionsFromDigitraffic(answers[1].body);
            if (sections.error.isEmpty() && !sections.sections.empty()) {
                mForecastSections = ForecastSectionIndex(sections.sections);
                mSectionsFetchedUtc = QDateTime::currentDateTimeUtc();
                serverLog(QStringLiteral("%1: %2 forecast sections")
                              .arg(QString::fromLatin1(source.name))
                              .arg(sections.sections.size()));
            } else {
                serverLog(QString::fromLatin1(source.name) + ": unusable forecast sections (" +
                          (sections.error.isEmpty() ? QStringLiteral("none") : sections.error) +
                          "); keeping the last good ones");
            }
        }
        if (usable(source, answers[0])) {
            RoadForecastsConversion forecasts = roadForecastsFromDigitraffic(answers[0].body);
            // Unlike the station lists, an empty set of forecasts without error is accepted and
            // replaces the last one.
            if (forecasts.error.isEmpty()) {
                mForecastOf = std::move(forecasts.sections);
                serverLog(QStringLiteral("%1: forecasts of %2 sections")
                              .arg(QString::fromLatin1(source.name))
                              .arg(mForecastOf.size()));
            } else {
                serverLog(QString::fromLatin1(source.name) + ": unusable forecasts (" +
                          forecasts.error + "); keeping the last good data");
            }
        }
    });
}

void LiveFeed::applyStations(const UpstreamAnswer& answer) {
    const Source& source = mSources[kFmi];
    if (!usable(source, answer))
        return;
    FmiConversion converted = stationsFromFmiWfs(answer.body);
    if (!usableStations(source.name, converted.dropped, converted.error,
                        converted.stations.empty()))
        return;
    mFmiStations = std::move(converted.stations);
    serverLog(QStringLiteral("FMI observations: %1 weather stations").arg(mFmiStations.size()));
}

void LiveFeed::applyRoadSensors(const UpstreamAnswer& answer) {
    const Source& source = mSources[kRoadWeather];
    if (!usable(source, answer))
        return;
    RoadSensorListConversion converted = roadSensorsFromDigitraffic(answer.body);
    // Only a failed conversion keeps the last list; as its fetch time then stays unchanged, the
    // list is asked for again at the next refresh.
    if (!converted.error.isEmpty()) {
        serverLog("Digitraffic road weather: unusable sensor list (" + converted.error +
                  "); keeping the last good one");
        return;
    }
    mRoadSensors = std::move(converted.sensors);
    mRoadSensorsFetchedUtc = QDateTime::currentDateTimeUtc();
    serverLog(
        QStringLiteral("Digitraffic road weather: %1 sensors").arg(mRoadSensors.nameOf.size()));
    // Each missing sensor is logged once for the life of the process, however often the list is
    // fetched again.
    for (const QString& missing : roadSensorsMissingFrom(mRoadSensors)) {
        if (mMissingSensorsLogged.contains(missing))
            continue;
        mMissingSensorsLogged.insert(missing);
        serverLog("Digitraffic road weather: the sensor list has no " + missing +
                  " by id or by name");
    }
}

void LiveFeed::applyRoadWeather(const UpstreamAnswer& stationList,
                                const UpstreamAnswer& sensorData) {
    const Source& source = mSources[kRoadWeather];
    // Both answers are needed together; if either one failed, the last good road stations stay as
    // they were.
    if (!usable(source, stationList) || !usable(source, sensorData))
        return;
    RoadWeatherConversion converted =
        roadStationsFromDigitraffic(stationList.body, sensorData.body, mRoadSensors);
    if (!usableStations(source.name, converted.dropped, converted.error,
                        converted.stations.empty()))
        return;
    // Withheld readings are counted per reason, so counts of 3 and 2 under two reasons log
    // "withheld 5 readings (3 <reason>, 2 <reason>)", the reasons in hash order.
    if (!converted.withheld.isEmpty()) {
        QStringList reasons;
        int total = 0;
        for (auto it = converted.withheld.cbegin(); it != converted.withheld.cend(); ++it) {
            reasons << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
            total += it.value();
        }
        serverLog(QStringLiteral("Digitraffic road weather: withheld %1 readings (%2)")
                      .arg(total)
                      .arg(reasons.join(", ")));
    }
    mRoadStations = std::move(converted.stations);
    serverLog(QStringLiteral("Digitraffic road weather: %1 road weather stations")
                  .arg(mRoadStations.size()));
}

Json LiveFeed::feed() {
    // Built anew at each call from copies, so adding forecast rows never changes the stored
    // stations.
    std::vector<StationReadings> stations = mFmiStations;
    // FMI stations come first and the road stations from firstRoad on; only the road stations get
    // forecasts.
    const std::size_t firstRoad = stations.size();
    stations.insert(stations.end(), mRoadStations.begin(), mRoadStations.end());
    // The forecast of the road beside each road station, after its readings.
    for (std::size_t i = firstRoad; i < stations.size(); ++i) {
        // The forecast section nearest to the station; a station with no section, or whose section
        // has no forecast, keeps only its readings.
        const auto section = mForecastSections.nearest({stations[i].lat, stations[i].lon});
        const auto forecast = section ? mForecastOf.constFind(section->id) : mForecastOf.constEnd();
        if (forecast == mForecastOf.constEnd())
            continue;
        std::vector<Reading> rows = roadForecastReadings(*forecast);
        for (Reading& row : rows)
            row.forecast = true;
        stations[i].readings.insert(stations[i].readings.end(),
                                    std::make_move_iterator(rows.begin()),
                                    std::make_move_iterator(rows.end()));
    }
    // Judged at the feed clock, the same one the cameras are judged at below.
    StationDocument document = stationDocumentAt(stations, mNowUtc());
    if (document.leftOut != mLastLeftOut) {
        for (const QString& leftOut : document.leftOut)
            serverLog("Feed: left out " + leftOut);
        mLastLeftOut = document.leftOut;
    }
    // Recomputed on each request, so presets whose pictures aged since the last camera refresh
    // leave the feed and mPresetIds here too.
    updateCurrentCameras();
    return {{"stations", std::move(document.stations)}, {"cameras", mCameras}};
}
