// The station document with the age of the data: the time of the readings first, in Finnish
// time, old readings missing, stations with only old readings left out.

#include <gtest/gtest.h>

#include "infoserver/upstream/station_readings.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::upstream;

namespace {

QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

TEST(StationReadings, FinnishLocalTimeFollowsSummerTime) {
    struct Case {
        const char* utc;
        const char* finnish;
    };
    const Case cases[] = {
        {"2026-12-16T05:40:00Z", "16.12. 07:40"},
        {"2026-01-05T22:05:00Z", "6.1. 00:05"},   // the next day in Finland
        {"2026-03-29T00:59:00Z", "29.3. 02:59"},  // before summer time begins
        {"2026-03-29T01:00:00Z", "29.3. 04:00"},  // summer time
        {"2026-07-01T12:00:00Z", "1.7. 15:00"},
        {"2026-10-25T00:59:00Z", "25.10. 03:59"},
        {"2026-10-25T01:00:00Z", "25.10. 03:00"},  // back to standard time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        EXPECT_EQ(finnishLocalTime(utc(c.utc)), c.finnish);
    }
}

TEST(StationReadings, ObservedComesFirstAndOldReadingsAreMissing) {
    const QDateTime now = utc("2026-12-16T06:00:00Z");
    const StationReadings station{
        "Kumpula",
        60.20307,
        24.96131,
        {{"Air temperature", -2.5, "degC", utc("2026-12-16T05:40:00Z")},
         {"Road condition", QStringLiteral("Wet"), "", utc("2026-12-16T04:00:00Z")},  // 2 h
         {"Wind speed", 3.0, "m/s", utc("2026-12-16T03:59:59Z")},  // a second over 2 h
         {"Snow depth", std::monostate(), "cm", {}},
         {"Pressure (msl)", NAN, "hPa", utc("2026-12-16T05:50:00Z")},  // NaN is missing too
         {"Cloud amount", 5.0, "1/8", {}}}};                           // no time: not current
    const StationDocument document = stationDocumentAt({station}, now);
    EXPECT_TRUE(document.leftOut.isEmpty());
    const Json expected = Json::parse(R"json({"Kumpula": {
        "location": [24.96131, 60.20307],
        "Observed": {"value": "16.12. 07:40", "units": ""},
        "Air temperature": {"value": -2.5, "units": "degC"},
        "Road condition": {"value": "Wet", "units": ""},
        "Wind speed": {"value": "NaN", "units": "m/s"},
        "Snow depth": {"value": "NaN", "units": "cm"},
        "Pressure (msl)": {"value": "NaN", "units": "hPa"},
        "Cloud amount": {"value": "NaN", "units": "1/8"}}})json");
    EXPECT_EQ(document.stations, expected) << document.stations.dump(1);
    // The time of the newest reading comes right after the position.
    EXPECT_EQ(std::next(document.stations["Kumpula"].begin()).key(), "Observed");
}

TEST(StationReadings, StationsWithoutCurrentReadingsAreLeftOutAndNamed) {
    const QDateTime now = utc("2026-12-16T06:00:00Z");
    const std::vector<StationReadings> stations = {
        {"Old", 60, 25, {{"Air temperature", -1.0, "degC", utc("2026-12-16T03:00:00Z")}}},
        {"Missing", 61, 25, {{"Air temperature", std::monostate(), "degC", {}}}},
        {"Empty", 62, 25, {}},
        {"Fresh", 63, 25, {{"Air temperature", -1.0, "degC", utc("2026-12-16T05:50:00Z")}}},
        {"Fresh", 64, 25, {{"Air temperature", -3.0, "degC", utc("2026-12-16T05:50:00Z")}}},
    };
    const StationDocument document = stationDocumentAt(stations, now);
    ASSERT_EQ(document.stations.size(), 1u);
    EXPECT_EQ(document.stations["Fresh"]["location"], Json::parse("[25, 63]"));
    EXPECT_EQ(
        document.leftOut,
        QStringList({"Old: no reading in the last 2 hours (newest 16.12. 05:00)",
                     "Missing: no readings", "Empty: no readings", "Fresh: the name is taken"}));
}

}  // namespace
