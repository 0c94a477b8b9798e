// The demo readings: plausible for the place, season and hour, missing as the string "NaN".

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>
#include <cmath>

#include "infoserver/feed/demo_feed.h"
#include "infoserver/feed/demo_weather.h"
#include "infoserver/upstream/measurement_names.h"
#include "infoserver/upstream/station_readings.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::feed;
using namespace infoserver::upstream;

namespace {

// Reads the demo station list from the infoserver data directory. An unreadable file gives an
// empty list, which each test's size assertion then catches.
std::vector<DemoWeatherStation> demoStations() {
    QFile file(KELIVISIO_INFOSERVER_DATA "/demo-weather-stations.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return demoWeatherStationsFromJson(file.readAll());
}

// A UTC time on the full hour, so tests can name the exact ten-minute step they probe.
QDateTime utc(int year, int month, int day, int hour) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
}

// Samples four months (January, April, July, October) at hours 0, 5, 10, 15 and 20 on the 14th,
// for every station and each of the twelve codes. A missing reading is NaN and is counted instead
// of range-checked, since NaN fails both comparisons.
TEST(DemoWeather, ReadingsStayInPlausibleRanges) {
    const auto stations = demoStations();
    ASSERT_GE(stations.size(), 200u);
    struct Range {
        const char* code;
        double low, high;
    };
    const Range ranges[] = {{"t2m", -45, 35},     {"td", -50, 30},     {"rh", 0, 100},
                            {"ws_10min", 0, 25},  {"wg_10min", 0, 40}, {"wd_10min", 0, 360},
                            {"r_1h", 0, 10},      {"ri_10min", 0, 15}, {"snow_aws", 0, 200},
                            {"p_sea", 960, 1050}, {"vis", 0, 80000},   {"n_man", 0, 8}};
    int missing = 0, total = 0;
    for (int month = 1; month <= 12; month += 3) {
        for (int hour = 0; hour < 24; hour += 5) {
            const QDateTime when = utc(2025, month, 14, hour);
            for (const DemoWeatherStation& station : stations) {
                for (const Range& range : ranges) {
                    const double value = demoObservation(station, range.code, when);
                    ++total;
                    if (std::isnan(value)) {
                        ++missing;
                        continue;
                    }
                    EXPECT_GE(value, range.low) << range.code << " " << station.name.toStdString();
                    EXPECT_LE(value, range.high) << range.code << " " << station.name.toStdString();
                }
            }
        }
    }
    // At least one reading must be missing, so the drop rule is exercised, but fewer than a tenth
    // of all samples may be.
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, total / 10);
}

TEST(DemoWeather, FollowsTheDayAndTheSeasonAndChangesWithTime) {
    const auto stations = demoStations();
    ASSERT_FALSE(stations.empty());
    // Averaged over the country so that no single station's weather decides.
    auto meanTemperature = [&](const QDateTime& when) {
        double sum = 0;
        int count = 0;
        for (const auto& station : stations) {
            const double t = demoObservation(station, "t2m", when);
            if (!std::isnan(t)) {
                sum += t;
                ++count;
            }
        }
        return sum / count;
    };
    // In July, noon must be warmer than one in the night. July noon must also be more than ten
    // degrees warmer than January noon on the same day of the month.
    EXPECT_GT(meanTemperature(utc(2025, 7, 15, 12)), meanTemperature(utc(2025, 7, 15, 1)));
    EXPECT_GT(meanTemperature(utc(2025, 7, 15, 12)), meanTemperature(utc(2025, 1, 15, 12)) + 10);

    // Pressure at one station must differ three hours apart, so readings are not a constant per
    // station.
    const DemoWeatherStation& station = stations.front();
    const QDateTime now = utc(2025, 3, 1, 10);
    EXPECT_NE(demoObservation(station, "p_sea", now),
              demoObservation(station, "p_sea", now.addSecs(3 * 3600)));
}

// The station is built with latitude before longitude, while the document's location puts
// longitude first. 20:07 UTC on 10 March falls in the 20:00 step, which Observed shows as 22:00,
// two hours ahead of UTC.
TEST(DemoWeather, DocumentCarriesLabelsUnitsAndStringNaN) {
    DemoWeatherStation broken{"Porvoo Kilpilahti satama", 100683,   60.30373, 25.54916,
                              {"t2m", "p_sea"},           {"p_sea"}};
    // Seven minutes into a 10-minute step: the readings are those of the step's start.
    const Json document = demoStationDocument({broken}, utc(2025, 3, 10, 20).addSecs(7 * 60));
    const Json& station = document["Porvoo Kilpilahti satama"];
    EXPECT_EQ(station["location"], Json::parse("[25.54916, 60.30373]"));
    // Observed must be the station's second key, right after its first.
    EXPECT_EQ(std::next(station.begin()).key(), "Observed");
    EXPECT_EQ(station["Observed"], Json::parse(R"({"value": "10.3. 22:00", "units": ""})"));
    // A missing pressure is written as the string "NaN" with its units still given, not left out.
    EXPECT_EQ(station["Pressure (msl)"], Json::parse(R"({"value": "NaN", "units": "hPa"})"));
    EXPECT_EQ(station["Air temperature"]["units"], "degC");

    // Over a day of ten-minute steps, so that both a reading and a dropped one are seen.
    int readings = 0, dropped = 0;
    // 144 ten-minute steps make one day. Each document is asked for seven minutes into its step
    // and compared with the observation at the step's start.
    for (int step = 0; step < 144; ++step) {
        const QDateTime stepStart = utc(2025, 3, 10, 0).addSecs(step * 600);
        SCOPED_TRACE(stepStart.toString(Qt::ISODate).toStdString());
        const Json later = demoStationDocument({broken}, stepStart.addSecs(7 * 60));
        const double expected = demoObservation(broken, "t2m", stepStart);
        const auto station = later.find("Porvoo Kilpilahti satama");
        if (std::isnan(expected)) {
            // Without any reading the station is left out.
            EXPECT_EQ(station, later.end());
            ++dropped;
        } else {
            ASSERT_NE(station, later.end());
            const Json& temperature = (*station)["Air temperature"];
            // The temperature must be a floating-point number equal to the step-start observation,
            // not a rounded or text copy.
            EXPECT_TRUE(temperature["value"].is_number_float());
            EXPECT_DOUBLE_EQ(temperature["value"].get<double>(), expected);
            ++readings;
        }
        // No bare NaN can reach the text.
        EXPECT_EQ(later.dump().find("NaN,"), std::string::npos);
    }
    EXPECT_GT(readings, 0);
    EXPECT_GT(dropped, 0);
}

// Which readings the 3 % rule drops is the same on every run and every machine.
TEST(DemoWeather, DropsTheSameReadingsOnEveryRun) {
    // 14 of 432 steps dropped is about 3.2 %. The exact list pins which steps are chosen, so any
    // change to that choice shows up here.
    const DemoWeatherStation station{"Helsinki Kaisaniemi", 100971, 60.17523, 24.94459, {}, {}};
    std::vector<int> dropped;  // ten-minute steps over three days
    for (int step = 0; step < 3 * 144; ++step) {
        const QDateTime when = utc(2025, 3, 10, 0).addSecs(step * 600);
        if (std::isnan(demoObservation(station, "rh", when)))
            dropped.push_back(step);
    }
    EXPECT_EQ(dropped, (std::vector<int>{24, 78, 107, 145, 260, 270, 299, 347, 361, 362, 364, 375,
                                         378, 408}));
}

TEST(DemoWeather, EveryStationOfTheFeedSaysWhenItsReadingsWereTaken) {
    DemoFeed demo(KELIVISIO_INFOSERVER_DATA);
    // Rounds the current time down to a multiple of 600 seconds, e.g. 12:34:56 becomes 12:30:00,
    // then formats it as Finnish local time.
    auto stepNow = [] {
        return finnishLocalTime(QDateTime::fromSecsSinceEpoch(
                                    QDateTime::currentSecsSinceEpoch() / 600 * 600, Qt::UTC))
            .toStdString();
    };
    const std::string before = stepNow();
    const Json stations = demo.feed()["stations"];
    const std::string after = stepNow();  // a step may end meanwhile
    // Every demo station must appear in the feed, none left out.
    ASSERT_EQ(stations.size(), demo.weatherStationCount());
    for (const auto& [name, station] : stations.items()) {
        SCOPED_TRACE(name);
        ASSERT_GE(station.size(), 2u);
        EXPECT_EQ(std::next(station.begin()).key(), "Observed");
        const Json& observed = station["Observed"];
        EXPECT_EQ(observed["units"], "");
        EXPECT_TRUE(observed["value"] == before || observed["value"] == after) << observed;
    }
}

// Every served code must have a name whose units are one of these fixed spellings, while a code
// like wawa has no name at all.
TEST(DemoWeather, UnitsAreFmis) {
    for (const QString& code : servedMeasurementCodes()) {
        const auto name = measurementNameOf(code);
        ASSERT_TRUE(name.has_value());
        EXPECT_TRUE(QStringList({"degC", "m/s", "deg", "%", "mm", "mm/h", "hPa", "cm", "m", "1/8"})
                        .contains(name->units))
            << code.toStdString();
    }
    EXPECT_FALSE(measurementNameOf("wawa").has_value());
}

}  // namespace
