/*
 * Makes deterministic, plausible observations for the demo weather stations. For a station and a
 * time, conditionsAt derives three shared conditions (season, time of day, a passing wave), and
 * observationOf turns them into the value of one parameter code. demoObservation blanks broken
 * codes and a hashed share of readings per 10-minute step, then rounds the rest to one decimal.
 * demoStationDocument gathers these readings for every station's codes into StationReadings and
 * hands them to upstream::stationDocumentAt. Every helper depends only on its arguments, so the
 * same station, code and step always give the same value.
 */
#include "infoserver/feed/demo_weather.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "infoserver/upstream/measurement_names.h"
#include "infoserver/upstream/station_readings.h"
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;
constexpr double kMissingShare = 0.03;     // readings lost now and then, as on real stations
constexpr double kFinnishOffsetHours = 2;  // the sun's clock; summer time does not move it
constexpr qint64 kStepSecs = 600;          // stations report every 10 minutes

// splitmix64: a fixed, well-spread hash, so that a station's quirks are the same every run.
double unitHash(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ull ^
                      (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                      (c + 0x94D049BB133111EBull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
}

// FNV-1a over the code's UTF-16 units: unlike qHash, the same on every run and every machine.
std::uint64_t codeKey(const QString& code) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const QChar unit : code) {
        hash ^= unit.unicode();
        hash *= 0x100000001B3ull;
    }
    return hash;
}

double round1(double x) {
    // E.g. 12.34 becomes 123.4, rounds to 123 and gives 12.3.
    return std::round(x * 10) / 10 + 0.0;  // + 0.0 turns -0.0 into 0.0
}

// The conditions at a station at a time, from which every reading follows.
struct Conditions {
    double season;   // -1 in late January .. +1 in late July
    double diurnal;  // -1 at 03 local .. +1 at 15 local
    double wave;     // -1 .. +1, a weather system passing over, similar for near stations
};

Conditions conditionsAt(const DemoWeatherStation& station, double t) {
    // t is seconds since the epoch; the day of the year comes from the UTC date plus the fraction
    // of the UTC day gone.
    const QDate date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), Qt::UTC).date();
    const double dayOfYear = date.dayOfYear() + std::fmod(t, kDay) / kDay;
    // E.g. 13:00 UTC gives local hour 15, so diurnal is cos(0) = 1; day 20 gives season -cos(0) =
    // -1.
    const double localHour = std::fmod(t / kHour + kFinnishOffsetHours, 24.0);
    Conditions c;
    c.season = -std::cos(kTwoPi * (dayOfYear - 20) / 365.25);
    c.diurnal = std::cos(kTwoPi * (localHour - 15) / 24);
    // Two waves with periods of 3.1 days and 17.3 hours, weighted 0.6 and 0.4, so the sum stays
    // within -1..1. Their phases come from the position, so stations close together differ only a
    // little.
    c.wave = 0.6 * std::sin(kTwoPi * t / (3.1 * kDay) + station.lon * 0.35 + station.lat * 0.2) +
             0.4 * std::sin(kTwoPi * t / (17.3 * kHour) + station.lon * 0.8);
    return c;
}

double airTemperature(const DemoWeatherStation& s, const Conditions& c) {
    // E.g. at latitude 60, with season +1, diurnal +1, wave 0 and a zero offset: 5.5 + 10 * 1 +
    // 4.5 * 1 = 20. At latitude 70 the mean drops to -3 and the seasonal swing grows to 17.
    const double annualMean = 5.5 - 0.85 * (s.lat - 60);
    const double seasonalAmplitude = 10 + 0.7 * (s.lat - 60);
    // The daily swing is 2.5 in midwinter and 4.5 in midsummer.
    const double diurnalAmplitude = 2.5 + (c.season + 1);
    // A fixed offset of -0.75..+0.75 per fmisid, the same on every run.
    const double stationOffset = (unitHash(s.fmisid) - 0.5) * 1.5;
    return annualMean + seasonalAmplitude * c.season + diurnalAmplitude * c.diurnal + 1.5 * c.wave +
           stationOffset;
}

double relativeHumidity(const Conditions& c) {
    // E.g. with wave 0, 65 at 15 local and 95 at 03 local, clamped to 25..100.
    return std::clamp(std::round(80 - 15 * c.diurnal + 12 * c.wave), 25.0, 100.0);
}

double observationOf(const DemoWeatherStation& s, const QString& code, double t) {
    const Conditions c = conditionsAt(s, t);
    const double temperature = airTemperature(s, c);
    // Rain falls only while the wave is above 0.45: wave 0.7 gives 1.0, the highest wave 1 gives
    // 2.2.
    const double rain = std::max(0.0, c.wave - 0.45) * 4;
    // Wind between 2 and 6.5: an 11-hour swing of 0..3, phased by fmisid, plus up to 1.5 in the
    // daytime half.
    const double windSpeed =
        std::max(0.0, 2 + 3 * (0.5 + 0.5 * std::sin(kTwoPi * t / (11 * kHour) + s.fmisid)) +
                          1.5 * std::max(0.0, c.diurnal));
    if (code == "t2m")
        return temperature;
    if (code == "rh")
        return relativeHumidity(c);
    if (code == "td") {
        // Magnus formula from temperature and humidity.
        const double gamma =
            std::log(relativeHumidity(c) / 100) + 17.62 * temperature / (243.12 + temperature);
        return 243.12 * gamma / (17.62 - gamma);
    }
    if (code == "ws_10min")
        return windSpeed;
    if (code == "wg_10min")
        return windSpeed * 1.4 + 1;
    if (code == "wd_10min")
        return std::round(
            std::fmod(220 + 90 * std::sin(kTwoPi * t / (2.3 * kDay) + s.lat) + 360, 360.0));
    if (code == "r_1h")
        return rain;
    if (code == "ri_10min")
        return rain * 1.3;
    if (code == "snow_aws") {
        // Snow lies only while season is below 1/6; e.g. at latitude 65 in late January: (10 + 50)
        // * 1.4 = 84. South of latitude 59 there is none.
        const double snowSeason = std::max(0.0, 0.2 - 1.2 * c.season);
        return std::round(std::max(0.0, 10 + (s.lat - 60) * 10) * snowSeason);
    }
    if (code == "p_sea")
        return 1012 + 14 * std::sin(kTwoPi * t / (4.3 * kDay) + s.lon * 0.15 - s.lat * 0.1);
    if (code == "vis") {
        // Rain lowers visibility, e.g. rain 1 gives 16000. Fog at humidity of 95 or more gives
        // 400..2000, changing each hour. Otherwise it is a fixed 35000..50000 per station.
        if (rain > 0)
            return std::round(20000 - rain * 4000);
        if (relativeHumidity(c) >= 95)
            return std::round(400 +
                              1600 * unitHash(s.fmisid, static_cast<std::uint64_t>(t / kHour)));
        return std::round(35000 + 15000 * unitHash(s.fmisid, 1));
    }
    if (code == "n_man")
        return std::clamp(std::round(4 + 4.5 * c.wave), 0.0, 8.0);
    // An unknown code yields NaN, so its reading counts as missing.
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

std::vector<DemoWeatherStation> demoWeatherStationsFromJson(QByteArrayView json) {
    // Parsed without exceptions, so malformed text ends up in the array check and the
    // runtime_error.
    const auto document = Json::parse(json.begin(), json.end(), nullptr, false);
    if (!document.is_array())
        throw std::runtime_error("the weather station list is not a JSON array");
    // A missing key or a non-array value gives an empty list, and items that are not strings are
    // skipped.
    auto strings = [](const Json& entry, const char* key) {
        QStringList list;
        if (const auto member = entry.find(key); member != entry.end() && member->is_array()) {
            for (const Json& item : *member) {
                if (item.is_string())
                    list << QString::fromStdString(item.get<std::string>());
            }
        }
        return list;
    };
    std::vector<DemoWeatherStation> stations;
    for (const Json& entry : document) {
        if (!entry.is_object() || !entry.value("name", Json()).is_string() ||
            !entry.value("lat", Json()).is_number() || !entry.value("lon", Json()).is_number())
            continue;
        DemoWeatherStation station;
        station.name = QString::fromStdString(entry["name"].get<std::string>());
        // A missing or non-integer fmisid is 0, so all such stations share the same hashed quirks.
        station.fmisid =
            entry.value("fmisid", Json()).is_number_integer() ? entry["fmisid"].get<int>() : 0;
        station.lat = entry["lat"].get<double>();
        station.lon = entry["lon"].get<double>();
        station.measurements = strings(entry, "measurements");
        station.broken = strings(entry, "broken");
        // The checks are written negated, so that a NaN position fails them as well.
        if (station.name.isEmpty() || !(std::abs(station.lat) <= 90) ||
            !(std::abs(station.lon) <= 180))
            continue;
        stations.push_back(std::move(station));
    }
    return stations;
}

double demoObservation(const DemoWeatherStation& station, const QString& code,
                       const QDateTime& when) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // A broken code is missing at every time.
    if (station.broken.contains(code))
        return kNaN;
    const double t = static_cast<double>(when.toMSecsSinceEpoch()) / 1000;
    // Missing readings are drawn per station, code and 10-minute step, so any time within a step
    // gives the same answer; about 3% go missing.
    const auto tenMinutes = static_cast<std::uint64_t>(t / kStepSecs);
    if (unitHash(station.fmisid, codeKey(code), tenMinutes) < kMissingShare)
        return kNaN;
    // round1 keeps a NaN from observationOf as NaN.
    return round1(observationOf(station, code, t));
}

Json demoStationDocument(const std::vector<DemoWeatherStation>& stations, const QDateTime& when) {
    // The readings of the 10-minute step, as a station's logger reports them.
    const QDateTime measured =
        QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch() / kStepSecs * kStepSecs, Qt::UTC);
    std::vector<upstream::StationReadings> observed;
    observed.reserve(stations.size());
    for (const DemoWeatherStation& station : stations) {
        upstream::StationReadings entry{station.name, station.lat, station.lon, {}};
        for (const QString& code : station.measurements) {
            // Codes without a measurement name are left out entirely; a known code with a missing
            // value still gets a reading, with no value and no time.
            const auto name = upstream::measurementNameOf(code);
            if (!name)
                continue;
            const double value = demoObservation(station, code, measured);
            upstream::Reading reading{name->label, std::monostate(), name->units, {}};
            if (std::isfinite(value)) {
                reading.value = value;
                reading.measuredUtc = measured;
            }
            entry.readings.push_back(std::move(reading));
        }
        observed.push_back(std::move(entry));
    }
    // `when`, not the floored time, is what the document's ages are measured against; only its
    // stations part is returned.
    return upstream::stationDocumentAt(observed, when).stations;
}

}  // namespace infoserver::feed
