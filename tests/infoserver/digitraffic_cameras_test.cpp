// Digitraffic's weathercam station list to the feed's camera document: recorded answers, and
// each kind of station the application would reject, which is left out and named.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/digitraffic_cameras.h"

namespace {

using Json = nlohmann::ordered_json;

// Reads a recorded answer from the infoserver fixture directory. When the file cannot be opened it
// returns an empty byte array, so a missing recording shows up as a conversion error at the first
// assertion instead of as a crash.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Json is ordered_json, so this equality also checks key order. The id must appear both at the top
// and inside properties, state stays null, and each preset keeps only its id and inCollection.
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

// 702 stations go in and 700 come out. Each dropped station is reported as one message naming its
// id and the reason, and the two messages are expected in this order.
TEST(DigitrafficCameras, The2018ListLosesOnlyItsTwoBadStations) {
    const CameraConversion converted =
        camerasFromDigitraffic(fixture("digitraffic-cameras-2018-as-weathercam-v1.json"));
    ASSERT_TRUE(converted.error.isEmpty());
    EXPECT_EQ(converted.cameras.size(), 700u);
    ASSERT_EQ(converted.dropped.size(), 2);
    EXPECT_TRUE(converted.dropped[0].contains("C12603") &&
                converted.dropped[0].contains("no coordinates"))
        << converted.dropped[0].toStdString();
    EXPECT_TRUE(converted.dropped[1].contains("C14582") &&
                converted.dropped[1].contains("out of range"))
        << converted.dropped[1].toStdString();
    // Whatever else a kept station had, its geometry must end up with exactly two coordinates.
    for (const Json& camera : converted.cameras)
        EXPECT_EQ(camera["geometry"]["coordinates"].size(), 2u);
}

// One station feature converted on its own, and the fragment that its single drop message must
// contain.
struct StationCase {
    std::string name;
    std::string feature;
    QString droppedFragment;  // empty: kept
};

// Coordinates are longitude then latitude, so in LatitudeAbove90 it is 105.17 that fails. That
// feature also has a third value, and it is reported as out of range rather than as having no
// coordinates, so a third value is not by itself a reason to drop. A numeric id, a numeric string
// as a coordinate, and a name of only spaces each count as missing.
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
    };
    // Each feature is wrapped in a bare array, which the conversion accepts as well as a
    // FeatureCollection object.
    for (const StationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraConversion converted =
            camerasFromDigitraffic(QByteArray::fromStdString("[" + c.feature + "]"));
        // An error is kept for an answer that cannot be used at all. One bad station only adds a
        // drop message, so every case here must still convert without error.
        ASSERT_TRUE(converted.error.isEmpty());
        if (c.droppedFragment.isEmpty()) {
            EXPECT_EQ(converted.cameras.size(), 1u);
            EXPECT_TRUE(converted.dropped.isEmpty());
        } else {
            EXPECT_TRUE(converted.cameras.empty());
            ASSERT_EQ(converted.dropped.size(), 1);
            EXPECT_TRUE(converted.dropped[0].contains(c.droppedFragment))
                << converted.dropped[0].toStdString();
        }
    }
}

// A preset stays only if it is an object with a string id. An inCollection that is not a boolean
// is removed while the preset stays, as C104 shows, and discarded presets add no drop message. Of
// the two stations named a, the second one, C2, is dropped and named.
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

// An empty body, an object without features, features that are not an array, HTML, truncated JSON
// and a bare JSON string are each rejected as a whole.
TEST(DigitrafficCameras, UnusableAnswersAreErrors) {
    for (const char* body : {"", "{}", "{\"features\": {}}", "<html/>", "[1", "\"features\""}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(camerasFromDigitraffic(QByteArray(body)).error.isEmpty());
    }
}

}  // namespace
