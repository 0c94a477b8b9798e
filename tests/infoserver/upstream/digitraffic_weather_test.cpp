// Digitraffic's road weather stations to weather stations of the feed, on hand-made answers
// in the documented format: the readings a driver needs, missing values, a null position, old
// readings, and answers that cannot be used.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/upstream/digitraffic_weather.h"
#include "tests/infoserver/infoserver_test_support.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::upstream;

namespace {

// A fixture that cannot be opened comes back as an empty array, which the conversion reports as an
// error.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray stationList() {
    return fixture("digitraffic-weather-v1-stations-sample.json");
}

QByteArray sensorData() {
    return fixture("digitraffic-weather-v1-stations-data-sample.json");
}

// Five minutes after the newest reading of the fixtures.
const QDateTime kNow = QDateTime::fromString("2019-03-10T20:05:00Z", Qt::ISODate);

// Every reading in the station document is an object with a value and units, and the units may be
// empty text.
Json measurement(const Json& value, const char* units) {
    return {{"value", value}, {"units", units}};
}

// Drop lines have the form "station <id> (<name>): <reason>". Station 1005 shows an empty name in
// its parentheses. Stations are dropped here while converting the list, before any age check.
TEST(DigitrafficWeather, FixtureGivesRoadReadingsAndLeavesOutWhatCannotBeShown) {
    const RoadWeatherConversion converted =
        roadStationsFromDigitraffic(stationList(), sensorData());
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_EQ(converted.dropped,
              QStringList({"station 1003 (vt6_Porvoo_Vekkoski): no coordinates",
                           "station 1005 (): no name",
                           "station 1006 (vt7_Loviisa_Harmaaperä): no road readings"}));

    // The age check happens in stationDocumentAt, not in the conversion. A station whose newest
    // reading is older than two hours before kNow goes to leftOut, and its line shows that newest
    // time.
    const StationDocument document = stationDocumentAt(converted.stations, kNow);
    EXPECT_EQ(document.leftOut,
              QStringList({"st170_Sipoo_Söderkulla (road): no reading in the last 2 hours "
                           "(newest 10.3. 19:00)"}));
    // The document is keyed by the station name with " (road)" appended. The location is
    // [longitude, latitude]. Observed is formatted text, not an ISO time. A reading that exists
    // but cannot be shown becomes the text "NaN". A reading the station does not have is left out
    // entirely.
    const Json expected = {
        {"vt7_Porvoo_Kulloo (road)",
         {{"location", {25.55021, 60.38114}},
          {"Observed", measurement("10.3. 22:00", "")},
          {"Air temperature", measurement(-3.9, "°C")},
          {"Road surface temperature", measurement(-5.1, "°C")},
          {"Road condition", measurement("Frost", "")},
          {"Friction", measurement(0.55, "")},
          {"Dew-point temperature", measurement(-7.4, "°C")},
          {"Freezing point", measurement(-6.0, "°C")},
          {"Precipitation", measurement("No precipitation", "")},
          {"Precipitation intensity", measurement(0.0, "mm/h")},
          {"Wind speed", measurement(3.2, "m/s")},
          {"Gust speed", measurement(5.8, "m/s")},
          {"Wind direction", measurement(241.0, "°")},
          {"Horizontal visibility", measurement(12000.0, "m")}}},
        // A null value, a reading without a time, a condition without English words and a
        // wind direction 3 hours old are missing; the visibility it does not measure is absent.
        {"kt55_Porvoo_Hinthaara (road)",
         {{"location", {25.66342, 60.42757}},
          {"Observed", measurement("10.3. 21:50", "")},
          {"Air temperature", measurement("NaN", "°C")},
          {"Road surface temperature", measurement("NaN", "°C")},
          {"Road condition", measurement("NaN", "")},
          {"Friction", measurement(0.31, "")},
          {"Wind speed", measurement(4.1, "m/s")},
          {"Wind direction", measurement("NaN", "°")}}}};
    EXPECT_EQ(document.stations, expected) << document.stations.dump(1);

    // Wrapped as a feed with only stations, the document must pass the same checker as the full
    // feed and report no cameras.
    const FeedCheck check =
        runFeedCheck(QByteArray::fromStdString(Json{{"stations", document.stations}}.dump()));
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains("stations: 2, cameras: 0")) << check.output.toStdString();
}

// One station of the list, its readings given as sensor values.
RoadWeatherConversion convertOne(const std::string& feature, const std::string& sensorValues) {
    const std::string list = R"({"type": "FeatureCollection", "features": [)" + feature + "]}";
    const std::string data =
        R"({"dataUpdatedTime": "2019-03-10T20:00:00Z", "stations": [{"id": 7, "sensorValues": [)" +
        sensorValues + "]}]}";
    return roadStationsFromDigitraffic(QByteArray::fromStdString(list),
                                       QByteArray::fromStdString(data));
}

// This is the single reading every case below gets, so a kept station always has one road reading
// to carry.
constexpr const char* kAirTemperature =
    R"({"name": "ILMA", "measuredTime": "2019-03-10T20:00:00Z", "value": -3.9, "unit": "°C"})";

// Compared with cameras, the id here must be a number, so "7" as text is rejected. A feature that
// is not an object is reported as "no properties". Each rejected feature gives exactly one drop
// line.
TEST(DigitrafficWeather, StationsOfTheListWithoutUsableNameOrPositionAreLeftOut) {
    struct Case {
        const char* name;
        std::string feature;
        const char* dropped;  // empty: the station is kept
    };
    const std::vector<Case> cases = {
        {"Kept", R"({"id": 7, "geometry": {"coordinates": [25, 60]}, "properties": {"name": "x"}})",
         ""},
        {"IdOnlyInProperties",
         R"({"geometry": {"coordinates": [25, 60]}, "properties": {"id": 7, "name": "x"}})", ""},
        {"NullGeometry", R"({"id": 7, "geometry": null, "properties": {"name": "x"}})",
         "no coordinates"},
        {"OneCoordinate",
         R"({"id": 7, "geometry": {"coordinates": [25]}, "properties": {"name": "x"}})",
         "no coordinates"},
        {"TextCoordinate",
         R"({"id": 7, "geometry": {"coordinates": ["25", 60]}, "properties": {"name": "x"}})",
         "no coordinates"},
        {"LatitudeAbove90",
         R"({"id": 7, "geometry": {"coordinates": [25, 105]}, "properties": {"name": "x"}})",
         "position out of range"},
        {"NameNotText",
         R"({"id": 7, "geometry": {"coordinates": [25, 60]}, "properties": {"name": 7}})",
         "no name"},
        {"NoProperties", R"({"id": 7, "geometry": {"coordinates": [25, 60]}})", "no properties"},
        {"IdNotANumber",
         R"({"id": "7", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "x"}})",
         "no id"},
        {"RemovedPermanently",
         R"({"id": 7, "geometry": {"coordinates": [25, 60]},
             "properties": {"name": "x", "collectionStatus": "REMOVED_PERMANENTLY"}})",
         "removed permanently"},
        {"NotAnObject", R"("x")", "no properties"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadWeatherConversion converted = convertOne(c.feature, kAirTemperature);
        ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
        // An empty dropped text means the station must be kept. The first character is tested so
        // the empty string needs no separate flag.
        if (*c.dropped == '\0') {
            ASSERT_EQ(converted.stations.size(), 1u);
            EXPECT_EQ(converted.stations[0].name, "x (road)");
            EXPECT_TRUE(converted.dropped.isEmpty());
        } else {
            EXPECT_TRUE(converted.stations.empty());
            ASSERT_EQ(converted.dropped.size(), 1);
            EXPECT_TRUE(converted.dropped[0].contains(c.dropped))
                << converted.dropped[0].toStdString();
        }
    }
}

// Both orders are tried, so the reading with the later measuredTime wins wherever it appears, and
// only one reading per sensor is kept.
TEST(DigitrafficWeather, TheNewerOfTwoValuesOfOneSensorIsTaken) {
    const std::string feature =
        R"({"id": 7, "geometry": {"coordinates": [25, 60]}, "properties": {"name": "x"}})";
    for (const bool newerFirst : {true, false}) {
        const std::string newer =
            R"({"name": "ILMA", "measuredTime": "2019-03-10T20:00:00Z", "value": -3.9, "unit": "°C"})";
        const std::string older =
            R"({"name": "ILMA", "measuredTime": "2019-03-10T19:00:00Z", "value": 1.5, "unit": "°C"})";
        const RoadWeatherConversion converted =
            convertOne(feature, newerFirst ? newer + "," + older : older + "," + newer);
        ASSERT_EQ(converted.stations.size(), 1u);
        ASSERT_EQ(converted.stations[0].readings.size(), 1u);
        EXPECT_EQ(std::get<double>(converted.stations[0].readings[0].value), -3.9);
    }
}

// The first station to claim a name keeps it, here the one at longitude 25. The later one is
// dropped with the suffixed name in its line. Readings without measuredTime do not stop the
// conversion from keeping the first station.
TEST(DigitrafficWeather, ASecondStationOfTheSameNameIsLeftOut) {
    const RoadWeatherConversion converted = roadStationsFromDigitraffic(
        R"({"features": [
            {"id": 7, "geometry": {"coordinates": [25, 60]}, "properties": {"name": "x"}},
            {"id": 8, "geometry": {"coordinates": [26, 61]}, "properties": {"name": "x"}}]})",
        R"({"stations": [
            {"id": 7, "sensorValues": [{"name": "ILMA", "value": 1.0}]},
            {"id": 8, "sensorValues": [{"name": "ILMA", "value": 2.0}]}]})");
    ASSERT_EQ(converted.stations.size(), 1u);
    EXPECT_EQ(converted.stations[0].lon, 25);
    EXPECT_EQ(converted.dropped, QStringList({"station 8 (x): the name x (road) is taken"}));
}

// The error names the input that failed, "station list" or "sensor data". The Binary case is a
// valid data document with an unreadable list. No stations survive any error.
TEST(DigitrafficWeather, UnusableAnswersAreErrors) {
    const QByteArray list = stationList();
    const QByteArray data = sensorData();
    struct Case {
        const char* name;
        QByteArray list, data;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"EmptyList", "", data, "station list"},
        {"ListTruncated", list.left(list.size() / 2), data, "station list"},
        {"ListIsHtml", "<html>maintenance</html>", data, "station list"},
        {"ListWithoutFeatures", R"({"type": "FeatureCollection"})", data, "station list"},
        {"DataTruncated", list, data.left(data.size() / 2), "sensor data"},
        {"DataWithoutStations", list, R"({"dataUpdatedTime": "2019-03-10T20:00:00Z"})",
         "sensor data"},
        {"DataStationsNotAList", list, R"({"stations": {"1001": []}})", "sensor data"},
        {"Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), data, "station list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadWeatherConversion converted = roadStationsFromDigitraffic(c.list, c.data);
        EXPECT_TRUE(converted.error.contains(c.fragment)) << converted.error.toStdString();
        EXPECT_TRUE(converted.stations.empty());
    }
}

// Files of the newer recordings live in a subfolder of the same fixtures folder.
QByteArray fixture2026(const char* name) {
    return fixture((QByteArrayLiteral("digitraffic-2026/") + name).constData());
}

// One station at 2019-03-10 20:00 with the given sensor values, read with `sensors`.
RoadWeatherConversion convertValues(const std::string& sensorValues,
                                    const RoadSensorList& sensors = RoadSensorList()) {
    // The same one-station setup as convertOne, but without dataUpdatedTime and with a sensor list
    // to read the values by.
    return roadStationsFromDigitraffic(
        R"({"features": [{"id": 7, "geometry": {"coordinates": [25, 60]}, "properties": {"name": "x"}}]})",
        QByteArray::fromStdString(R"({"stations": [{"id": 7, "sensorValues": [)" + sensorValues +
                                  "]}]}"),
        sensors);
}

// std::to_string writes six decimals, for example -2.1 becomes -2.100000, which is still a valid
// JSON number. extra is pasted before the closing brace, so it must start with a comma.
std::string sensorValue(int id, const char* name, double value, const char* extra = "") {
    return "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name +
           "\", \"measuredTime\": \"2019-03-10T20:00:00Z\", \"value\": " + std::to_string(value) +
           ", \"unit\": \"u\"" + extra + "}";
}

// An empty result from roadSensorsMissingFrom means every sensor the conversion reads is named in
// the list.
TEST(DigitrafficWeather, SensorsAreFoundByTheirIdWhateverTheirNameToday) {
    const RoadSensorListConversion list =
        roadSensorsFromDigitraffic(fixture2026("weather-v2-sensors.json"));
    ASSERT_TRUE(list.error.isEmpty()) << list.error.toStdString();
    EXPECT_EQ(list.sensors.nameOf.value(10), QString::fromUtf8("JÄÄTYMISPISTE_1"));
    EXPECT_TRUE(roadSensorsMissingFrom(list.sensors).isEmpty())
        << roadSensorsMissingFrom(list.sensors).join("; ").toStdString();

    // The names of 2016, before Digitraffic renamed them under the same ids.
    const RoadWeatherConversion old = convertValues(
        sensorValue(10, "JAATYMISPISTE_1", -2.1) + "," + sensorValue(58, "NAKYVYYS_METRIA", 900),
        list.sensors);
    ASSERT_EQ(old.stations.size(), 1u);
    const StationDocument document =
        stationDocumentAt(old.stations, QDateTime::fromString("2019-03-10T20:05:00Z", Qt::ISODate));
    const Json& station = document.stations["x (road)"];
    EXPECT_EQ(station["Freezing point"]["value"], -2.1);
    EXPECT_EQ(station["Horizontal visibility"]["value"], 900.0);

    // A sensor the list has moved to another id is found under that one.
    RoadSensorList moved = list.sensors;
    moved.nameOf.remove(27);
    moved.nameOf.insert(9027, QStringLiteral("KELI_1"));
    moved.idOf.insert(QStringLiteral("KELI_1"), 9027);
    moved.wordsOf[{9027, 5.0}] = QStringLiteral("Frost");
    const RoadWeatherConversion renumbered = convertValues(sensorValue(9027, "KELI_X", 5), moved);
    ASSERT_EQ(renumbered.stations.size(), 1u);
    ASSERT_EQ(renumbered.stations[0].readings.size(), 1u);
    EXPECT_EQ(renumbered.stations[0].readings[0].label, "Road condition");
    EXPECT_EQ(std::get<QString>(renumbered.stations[0].readings[0].value), "Frost");

    // Sensors the list names in neither form are named once.
    RoadSensorList without = list.sensors;
    without.nameOf.remove(29);
    without.idOf.remove(QStringLiteral("VAROITUS_1"));
    EXPECT_EQ(roadSensorsMissingFrom(without), QStringList({"Warning (VAROITUS_1, id 29)"}));
    // A sensors value that is not an array is an error. So are 5000 nested brackets, which must
    // give an error rather than a crash.
    EXPECT_FALSE(roadSensorsFromDigitraffic("{\"sensors\": {}}").error.isEmpty());
    EXPECT_FALSE(roadSensorsFromDigitraffic(QByteArray(5000, '[')).error.isEmpty());
}

// Reliability OK, missing or UNKNOWN is shown. FAULTY and SUSPICIOUS are withheld and counted
// under that word. Road-condition code 0 is withheld as a sensor fault whether its words come with
// the value or from the list. Code 5 has words, so it is shown. Code 13 has no words: it is not
// shown, and it is not counted as withheld.
TEST(DigitrafficWeather, ReadingsTheSourceDoubtsAreWithheld) {
    const RoadSensorList sensors =
        roadSensorsFromDigitraffic(fixture2026("weather-v2-sensors.json")).sensors;
    struct Case {
        const char* name;
        std::string value;
        bool shown;
        const char* reason;  // counted as withheld for this reason
    };
    const std::vector<Case> cases = {
        {"Ok", sensorValue(1, "ILMA", -5, R"(, "reliability": "OK")"), true, ""},
        {"NoReliability", sensorValue(1, "ILMA", -5), true, ""},
        {"Unknown", sensorValue(1, "ILMA", -5, R"(, "reliability": "UNKNOWN")"), true, ""},
        {"Faulty", sensorValue(1, "ILMA", -39.6, R"(, "reliability": "FAULTY")"), false, "FAULTY"},
        {"Suspicious", sensorValue(3, "TIE_1", -2, R"(, "reliability": "SUSPICIOUS")"), false,
         "SUSPICIOUS"},
        {"FaultCodeWithItsWords",
         sensorValue(
             27, "KELI_1", 0,
             R"(, "sensorValueDescriptionEn": "The sensor has a fault", "sensorValueDescriptionFi": "Anturissa on vikaa")"),
         false, "sensor fault"},
        {"FaultCodeWordsFromTheList", sensorValue(27, "KELI_1", 0), false, "sensor fault"},
        {"CodeWithWordsFromTheList", sensorValue(27, "KELI_1", 5), true, ""},
        {"CodeOutsideTheTable", sensorValue(27, "KELI_1", 13), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadWeatherConversion converted = convertValues(c.value, sensors);
        ASSERT_EQ(converted.stations.size(), 1u);
        const StationDocument document = stationDocumentAt(
            converted.stations, QDateTime::fromString("2019-03-10T20:05:00Z", Qt::ISODate));
        // The only reading missing leaves nothing to show: the station goes.
        EXPECT_EQ(document.stations.contains("x (road)"), c.shown) << document.stations.dump(1);
        // withheld counts readings by reason. One bad value must give exactly one entry with a
        // count of 1, and a shown or uncounted value must leave the map empty.
        if (*c.reason)
            EXPECT_EQ(converted.withheld, (QMap<QString, int>{{c.reason, 1}}));
        else
            EXPECT_TRUE(converted.withheld.isEmpty());
    }
}

}  // namespace
