// Digitraffic's weathercam station list to the feed's camera document: recorded answers, and
// each kind of station the application would reject, which is left out and named.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/upstream/digitraffic_cameras.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::upstream;

namespace {

// A fixture that cannot be opened comes back as an empty array. The conversion then reports an
// error instead of the test throwing.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The expected document shows what survives conversion: Feature type, id, a Point geometry, and
// properties id, name, collectionStatus, state and presets with id and inCollection.
TEST(DigitrafficCameras, TodaysListKeepsWhatTheApplicationReads) {
    const CameraConversion converted =
        camerasFromDigitraffic(fixture("digitraffic-weathercam-v1-stations-sample.json"));
    ASSERT_TRUE(converted.error.isEmpty());
    EXPECT_EQ(converted.cameras, Json::parse(R"([{"type": "Feature", "id": "C03558",
        "geometry": {"type": "Point", "coordinates": [28.307574, 61.071041]},
        "properties": {"id": "C03558", "name": "vt6_Lappeenranta_Saimaan_kanava",
          "collectionStatus": "GATHERING", "state": null,
          "presets": [{"id": "C0355801", "inCollection": true}, {"id": "C0355802", "inCollection": true},
                      {"id": "C0355809", "inCollection": true}]}}])"));
}

// removeIf both removes the per-preset lines and returns how many there were: seven. The two
// station lines that remain keep their order, C12603 first and then C14582.
TEST(DigitrafficCameras, The2018ListLosesOnlyItsTwoBadStationsAndPresetsOutOfCollection) {
    CameraConversion converted =
        camerasFromDigitraffic(fixture("digitraffic-cameras-2018-as-weathercam-v1.json"));
    ASSERT_TRUE(converted.error.isEmpty());
    EXPECT_EQ(converted.cameras.size(), 700u);
    const qsizetype presetsLeftOut = converted.dropped.removeIf(
        [](const QString& line) { return line.contains(": not in collection"); });
    EXPECT_EQ(presetsLeftOut, 7);
    ASSERT_EQ(converted.dropped.size(), 2);
    EXPECT_TRUE(converted.dropped[0].contains("C12603") &&
                converted.dropped[0].contains("no coordinates"))
        << converted.dropped[0].toStdString();
    EXPECT_TRUE(converted.dropped[1].contains("C14582") &&
                converted.dropped[1].contains("out of range"))
        << converted.dropped[1].toStdString();
    // Every kept camera must have exactly two coordinates.
    for (const Json& camera : converted.cameras)
        EXPECT_EQ(camera["geometry"]["coordinates"].size(), 2u);
}

// One feature given to the conversion, and the text its drop line must contain.
struct StationCase {
    std::string name;
    std::string feature;
    QString droppedFragment;  // empty: kept
};

// Compared with weather stations, a camera id must be text, so a number id is rejected. A third
// coordinate is allowed, so the LatitudeAbove90 case fails on range and not on count. A name of
// only spaces counts as no name. A temporary removal names its status in parentheses.
TEST(DigitrafficCameras, StationsTheApplicationWouldRejectAreLeftOut) {
    const std::vector<StationCase> cases = {
        {"Good",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a"}})",
         {}},
        {"IdOnlyInProperties",
         R"({"geometry": {"coordinates": [25, 60]}, "properties": {"id": "C1", "name": "a"}})",
         {}},
        {"NullGeometry", R"({"id": "C1", "geometry": null, "properties": {"name": "a"}})",
         "no coordinates"},
        {"OneCoordinate",
         R"({"id": "C1", "geometry": {"coordinates": [25]}, "properties": {"name": "a"}})",
         "no coordinates"},
        {"TextCoordinate",
         R"({"id": "C1", "geometry": {"coordinates": ["25", 60]}, "properties": {"name": "a"}})",
         "no coordinates"},
        {"LatitudeAbove90",
         R"({"id": "C1", "geometry": {"coordinates": [-153.0, 105.17, 0.0]}, "properties": {"name": "a"}})",
         "out of range"},
        {"NumberId",
         R"({"id": 1502, "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a"}})",
         "no id"},
        {"NullName",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": null}})",
         "no name"},
        {"BlankName",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "  "}})",
         "no name"},
        {"NoProperties", R"({"id": "C1", "geometry": {"coordinates": [25, 60]}})", "no properties"},
        {"NotAnObject", R"("C1")", "not an object"},
        {"RemovedForGood",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a", "collectionStatus": "REMOVED_PERMANENTLY"}})",
         "removed"},
        {"RemovedForNow",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a", "collectionStatus": "REMOVED_TEMPORARILY"}})",
         "not gathering pictures (REMOVED_TEMPORARILY)"},
        {"NoPresetInCollection",
         R"({"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a", "presets": [{"id": "C101", "inCollection": false}]}})",
         "no preset in collection"},
    };
    // Each feature is wrapped in a bare array, one of the two top-level forms the conversion
    // accepts, as the FeatureCollection test below shows.
    for (const StationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraConversion converted =
            camerasFromDigitraffic(QByteArray::fromStdString("[" + c.feature + "]"));
        ASSERT_TRUE(converted.error.isEmpty());
        if (c.droppedFragment.isEmpty()) {
            EXPECT_EQ(converted.cameras.size(), 1u);
            EXPECT_TRUE(converted.dropped.isEmpty());
        } else {
            EXPECT_TRUE(converted.cameras.empty());
            ASSERT_FALSE(converted.dropped.empty());
            // The station's own line is checked with back(), so preset lines may come before it in
            // dropped.
            EXPECT_TRUE(converted.dropped.back().contains(c.droppedFragment))
                << converted.dropped[0].toStdString();
        }
    }
}

// Presets with a number id, no id, or a bare string are removed without a dropped line. Only C101
// and C104 remain. The text inCollection of C104 neither rejects the preset nor appears in the
// output. The second station named "a" goes, and its drop line names C2.
TEST(DigitrafficCameras, PresetsWithoutIdAndSecondStationsOfANameGo) {
    const CameraConversion converted =
        camerasFromDigitraffic(R"({"type": "FeatureCollection", "features": [
        {"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a",
          "presets": [{"id": "C101"}, {"id": 7}, {"inCollection": true}, "C103", {"id": "C104", "inCollection": "yes"}]}},
        {"id": "C2", "geometry": {"coordinates": [26, 61]}, "properties": {"name": "a"}}]})");
    ASSERT_EQ(converted.cameras.size(), 1u);
    EXPECT_EQ(converted.cameras[0]["properties"]["presets"],
              Json::parse(R"([{"id": "C101"}, {"id": "C104"}])"));
    ASSERT_EQ(converted.dropped.size(), 1);
    EXPECT_TRUE(converted.dropped[0].contains("C2"));
}

TEST(DigitrafficCameras, UnusableAnswersAreErrors) {
    // The bodies cover empty text, an object without features, features that is not an array,
    // HTML, truncated JSON and a bare string. Each must set error.
    for (const char* body : {"", "{}", "{\"features\": {}}", "<html/>", "[1", "\"features\""}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(camerasFromDigitraffic(QByteArray(body)).error.isEmpty());
    }
}

TEST(DigitrafficCameras, OnlyPresetsWithAPictureOfTheLastTwoHoursStay) {
    const CameraConversion list = camerasFromDigitraffic(R"([
        {"id": "C1", "geometry": {"coordinates": [25, 60]}, "properties": {"name": "a",
          "presets": [{"id": "C101", "inCollection": true}, {"id": "C102", "inCollection": true},
                      {"id": "C103", "inCollection": true}, {"id": "C104", "inCollection": true}]}},
        {"id": "C2", "geometry": {"coordinates": [26, 61]}, "properties": {"name": "b",
          "presets": [{"id": "C201", "inCollection": true}]}},
        {"id": "C3", "geometry": {"coordinates": [27, 62]}, "properties": {"name": "c", "presets": []}}])");
    ASSERT_TRUE(list.error.isEmpty());
    // Entries that are not stations, or whose presets are not an array, are skipped without making
    // the whole answer an error.
    const PictureTimes times = pictureTimesFromDigitraffic(R"({"stations": [
        {"id": "C1", "presets": [{"id": "C101", "measuredTime": "2026-12-17T07:56:41Z"},
                                 {"id": "C102", "measuredTime": "2026-12-14T09:41:12Z"},
                                 {"id": "C103", "measuredTime": null}]},
        {"id": "C2", "presets": [{"id": "C201", "measuredTime": "2026-12-17T05:59:59Z"}]},
        "not a station", {"id": "C9", "presets": "none"}]})");
    ASSERT_TRUE(times.error.isEmpty());
    // The fixed time makes the two-hour window reproducible.
    const QDateTime now = QDateTime::fromString("2026-12-17T08:00:00Z", Qt::ISODate);
    // Traced at the fixed now: C101 is 3 min 19 s old and stays. C102 is days old and goes. C103
    // has a null time and goes. C104 has no time at all and stays. C201 is 2 h 0 min 1 s old, just
    // past the window, so station b is left with no preset and goes. C3 has an empty preset list
    // and is kept.
    const CurrentCameras current = camerasWithCurrentPictures(list.cameras, times.ofPreset, now);
    // C104 is not in the times: it stays. C3 never had a preset: it stays as it was.
    ASSERT_EQ(current.cameras.size(), 2u) << current.cameras.dump(1);
    EXPECT_EQ(
        current.cameras[0]["properties"]["presets"],
        Json::parse(
            R"([{"id": "C101", "inCollection": true}, {"id": "C104", "inCollection": true}])"));
    EXPECT_EQ(current.cameras[1]["id"], "C3");
    EXPECT_EQ(current.leftOut.size(), 4) << current.leftOut.join("\n").toStdString();
    EXPECT_TRUE(current.leftOut.join("\n").contains("b: no current picture"));

    const CameraConversion real =
        camerasFromDigitraffic(fixture("digitraffic-2026/weathercam-v1-stations.json"));
    const PictureTimes realTimes =
        pictureTimesFromDigitraffic(fixture("digitraffic-2026/weathercam-v1-stations-data.json"));
    ASSERT_TRUE(real.error.isEmpty());
    ASSERT_TRUE(realTimes.error.isEmpty());
    // A preset with a null or absent time gives an invalid QDateTime from value() instead of being
    // an error.
    EXPECT_EQ(realTimes.ofPreset.value("C0356609"),
              QDateTime::fromString("2026-12-14T09:41:12Z", Qt::ISODate));
    EXPECT_FALSE(realTimes.ofPreset.value("C0357502").isValid());
    // Empty text, a bare array, stations that is not an array, and HTML must each set error.
    for (const char* error : {"", "[]", "{\"stations\": 1}", "<html/>"})
        EXPECT_FALSE(pictureTimesFromDigitraffic(QByteArray(error)).error.isEmpty()) << error;
}

}  // namespace
