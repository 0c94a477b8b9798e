// Digitraffic's forecast sections and their road weather forecasts, the section nearest to each
// road weather station, and the forecast rows the station shows, on answers in today's shapes.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "infoserver/upstream/forecast_section_index.h"
#include "infoserver/upstream/forecast_sections.h"
#include "infoserver/upstream/road_forecasts.h"
#include "utils/src/utils_base.h"

using namespace infoserver::upstream;

namespace {

// Works like the other fixture helpers but reads from the digitraffic-2026 directory. An
// unreadable file gives an empty array, which the converters report as not JSON.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/digitraffic-2026/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The detailed sections (MultiLineString) and the simple ones (LineString) together.
std::vector<ForecastSection> allSections() {
    // The detailed file is read first, so the indexes the tests use count its sections before the
    // simple ones.
    std::vector<ForecastSection> sections;
    for (const char* name : {"forecast-sections-v2.json", "forecast-sections-simple-v2.json"}) {
        ForecastSectionsConversion converted = forecastSectionsFromDigitraffic(fixture(name));
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(converted.error.isEmpty()) << name << ": " << converted.error.toStdString();
        EXPECT_TRUE(converted.skipped.isEmpty()) << converted.skipped.join('\n').toStdString();
        // The converted sections are moved, not copied, onto the end of the combined list.
        std::move(converted.sections.begin(), converted.sections.end(),
                  std::back_inserter(sections));
    }
    return sections;
}

// The position of a road weather station of the station list.
GeoPosition stationPlace(int id) {
    // The station list is parsed anew on every call.
    const Json stations = parseJsonText(fixture("weather-v2-stations.json").toStdString());
    for (const Json& feature : stations.at("features")) {
        if (feature.at("id") == id) {
            const Json& point = feature.at("geometry").at("coordinates");
            // GeoJSON coordinates are [longitude, latitude] and GeoPosition takes latitude first,
            // hence index 1 before index 0.
            return {point.at(1).get<double>(), point.at(0).get<double>()};
        }
    }
    // A non-fatal failure. The NaN position it returns has no nearest section, so the caller goes
    // on to fail its own checks instead of crashing.
    ADD_FAILURE() << "no station " << id;
    return {NAN, NAN};
}

// The time of making in the forecast fixture. Every forecast reading carries it as its measured
// time, and the two-hour limit counts from it.
const QDateTime kProduced = QDateTime::fromString("2026-12-17T07:50:12Z", Qt::ISODate);

TEST(ForecastSections, BothGeometriesGiveTheSectionsLines) {
    const std::vector<ForecastSection> sections = allSections();
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[0].id, "00371_004_02784_0_0");
    // A MultiLineString gives one line per part, and a LineString exactly one.
    ASSERT_EQ(sections[0].lines.size(), 2u);  // MultiLineString
    ASSERT_EQ(sections[0].lines[1].size(), 3u);
    EXPECT_EQ(sections[0].lines[1][2], (GeoPosition{60.671189, 27.053414}));
    EXPECT_EQ(sections[3].id, "00006_126_000_0");
    ASSERT_EQ(sections[3].lines.size(), 1u);  // LineString
    EXPECT_EQ(sections[3].lines[0].size(), 17u);
    EXPECT_EQ(sections[3].lines[0][0], (GeoPosition{60.732, 26.433}));
}

// Within 5 km of a station its nearest section's forecast is shown; a station farther from
// every section is on another road. The fixture's distances: 5015 4.8 km from 00409, 5007
// 4.4 km from the simple section 00006_201, 5012 8.8 km from 00371, 5006 17.7 km from 00409
// (and about 48 km from 00429), 3064 10.7 km from 00371.
TEST(ForecastSectionIndex, StationsFindTheNearestSectionWithinFiveKilometres) {
    const ForecastSectionIndex index(allSections());
    struct Case {
        int station;
        const char* section;  // none beyond 5 km
        double metres;
    };
    // Station 3036 has no distance in the comment above; it is only required to have no section
    // within reach.
    const std::vector<Case> cases = {
        {5015, "00409_001_01796_0_0", 4784},
        {5007, "00006_201_000_0", 4407},
        {5012, nullptr, 0},
        {5006, nullptr, 0},
        {3064, nullptr, 0},
        {3036, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        const auto nearest = index.nearest(stationPlace(c.station));
        if (!c.section) {
            // The streamed id is evaluated only when the assertion fails, that is, when a section
            // was found, so it never reads an empty optional.
            EXPECT_FALSE(nearest) << nearest->id.toStdString();
            continue;
        }
        ASSERT_TRUE(nearest);
        EXPECT_EQ(nearest->id, c.section);
        EXPECT_NEAR(nearest->metres, c.metres, 10);
    }
    // On the bridge of 00371, between two of its points; and just off the end of a line.
    const auto onBridge = index.nearest({60.671150, 27.053490});
    ASSERT_TRUE(onBridge);
    EXPECT_EQ(onBridge->id, "00371_004_02784_0_0");
    EXPECT_LT(onBridge->metres, 1);
    // 0.05° east at latitude 60.929 is 0.05 × 111195 m × cos 60.929°, about 0.05 × 111195 × 0.486
    // ≈ 2702 m. That is inside the 5 km reach, and past the end of the line the distance is to its
    // last point.
    const auto pastEnd = index.nearest({60.929, 27.584 + 0.05});  // east of 00006_201's end
    ASSERT_TRUE(pastEnd);
    EXPECT_EQ(pastEnd->id, "00006_201_000_0");
    EXPECT_NEAR(pastEnd->metres,
                0.05 * 6371000 * std::numbers::pi / 180 * std::cos(60.929 * std::numbers::pi / 180),
                1);
}

// Metres from `place` to the segment from `a` to `b`, on the plane tangent at `place`: the plain
// reference the index is held to.
double referenceMetres(const GeoPosition& place, const GeoPosition& a, const GeoPosition& b) {
    // `north` is the metres in one degree of latitude on a 6371 km sphere, about 111195. `east`
    // shrinks that by the cosine of the place's latitude, so at 60° a degree of longitude is about
    // 55597 m.
    const double north = 6371000 * std::numbers::pi / 180;
    const double east = north * std::cos(place.latitude * std::numbers::pi / 180);
    // `a` is taken relative to `place`, so `place` is the origin and (dx, dy) runs along the
    // segment.
    const double ax = (a.longitude - place.longitude) * east;
    const double ay = (a.latitude - place.latitude) * north;
    const double dx = (b.longitude - a.longitude) * east;
    const double dy = (b.latitude - a.latitude) * north;
    const double squared = dx * dx + dy * dy;
    // `t` is where the origin projects onto the segment, clamped to its ends, so a place beyond
    // either end is measured to that endpoint. A zero-length segment (a one-point line) gives t =
    // 0 and the distance to `a`. For example, a place 1 km east of `a` on a segment running north
    // gives ax = -1000, t = 0 and 1000 m.
    const double t = squared > 0 ? std::clamp(-(ax * dx + ay * dy) / squared, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx, ay + t * dy);
}

// The grid finds what looking at every segment finds, on many short roads, some long ones
// and places scattered over and around them.
TEST(ForecastSectionIndex, AgreesWithLookingAtEverySegment) {
    std::mt19937 random(26);  // fixed: the same sections every run
    std::uniform_real_distribution<double> lat(59.8, 61.2), lon(24.0, 28.0), step(-0.02, 0.02);
    std::vector<ForecastSection> sections;
    // 600 sections. A section gets 1 + i % 7 points, one to seven, each within 0.02° of the last
    // in each coordinate. Every 50th section gets two points drawn anywhere in the box instead.
    for (int i = 0; i < 600; ++i) {
        ForecastSection section{QString::number(i), {{}, {}}};
        GeoPosition at{lat(random), lon(random)};
        const bool longRoad = i % 50 == 0;
        for (int p = 0; p < (longRoad ? 2 : 1 + i % 7); ++p) {
            section.lines[p % 2].push_back(at);
            at = longRoad ? GeoPosition{lat(random), lon(random)}
                          : GeoPosition{at.latitude + step(random), at.longitude + step(random)};
        }
        if (section.lines[1].empty())
            section.lines.pop_back();
        sections.push_back(std::move(section));
    }
    const ForecastSectionIndex index(sections);
    int found = 0;
    for (int i = 0; i < 2000; ++i) {
        const GeoPosition place{lat(random), lon(random)};
        std::optional<NearestSection> reference;
        for (const ForecastSection& section : sections) {
            for (const auto& line : section.lines) {
                for (std::size_t p = 0; p < line.size(); ++p) {
                    // For p == 0 the segment runs from the first point to itself, so a line's
                    // first point counts as a place even when the line has only that point.
                    const double metres = referenceMetres(place, line[p == 0 ? 0 : p - 1], line[p]);
                    // Only places within reach count, and only a strictly smaller distance
                    // replaces the best so far, so among equal distances the earlier section wins.
                    if (metres <= kForecastSectionReachMetres &&
                        (!reference || metres < reference->metres))
                        reference = NearestSection{section.id, metres};
                }
            }
        }
        const auto nearest = index.nearest(place);
        ASSERT_EQ(nearest.has_value(), reference.has_value()) << i;
        if (!nearest)
            continue;
        ++found;
        EXPECT_EQ(nearest->id, reference->id) << i;
        // The index must reach the same plane distance, to within a micrometre.
        EXPECT_NEAR(nearest->metres, reference->metres, 1e-6) << i;
    }
    // Both kinds of place are there.
    EXPECT_GT(found, 200);
    EXPECT_LT(found, 1800);
    // An index over no sections finds nothing.
    EXPECT_FALSE(ForecastSectionIndex(std::vector<ForecastSection>{}).nearest({60.5, 25.0}));
}

TEST(ForecastSectionIndex, PlacesOffTheGlobeHaveNoSection) {
    const ForecastSectionIndex index(allSections());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN in either coordinate, a latitude of 91 and a longitude of 181 are not places on the
    // globe. The poles are, but they lie far beyond the reach of every section.
    for (const GeoPosition& place :
         {GeoPosition{nan, 27.0}, GeoPosition{60.6, nan}, GeoPosition{91, 27.0},
          GeoPosition{60.6, 181}, GeoPosition{90, 0}, GeoPosition{-90, 180}}) {
        EXPECT_FALSE(index.nearest(place));
    }
}

// The four rows of a section's forecast in the station document, at a time when it is current.
auto rowsAt(const SectionForecast& forecast, const char* nowUtc) {
    // A station at a fixed position whose only readings are the forecast's rows. The returned
    // value is its entry in the document, which is null when the station is left out.
    StationReadings station{"vt13_Savitaipale", 61.168881, 27.745739,
                            roadForecastReadings(forecast)};
    return stationDocumentAt({station}, QDateTime::fromString(nowUtc, Qt::ISODate))
        .stations["vt13_Savitaipale"];
}

TEST(RoadForecasts, RowsOfTheSectionsForecast) {
    const RoadForecastsConversion converted =
        roadForecastsFromDigitraffic(fixture("forecast-sections-v2-forecasts.json"));
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_TRUE(converted.skipped.isEmpty()) << converted.skipped.join('\n').toStdString();
    ASSERT_EQ(converted.sections.size(), 3);
    const SectionForecast& savitaipale = converted.sections["00409_001_01796_0_0"];
    EXPECT_EQ(savitaipale.producedUtc, kProduced);
    // Five steps. steps[1] is the 2 h step at 10:00 UTC, a little over two hours after the time of
    // making.
    ASSERT_EQ(savitaipale.steps.size(), 5u);
    EXPECT_EQ(savitaipale.steps[1].name, "2h");
    EXPECT_EQ(savitaipale.steps[1].timeUtc,
              QDateTime::fromString("2026-12-17T10:00:00Z", Qt::ISODate));

    struct Case {
        const char* section;
        std::vector<std::pair<const char*, nlohmann::ordered_json>> rows;  // label, value
    };
    const std::vector<Case> cases = {
        // 6 h has no road temperature.
        {"00409_001_01796_0_0",
         {{"Road condition in 2 h", "Normal"},
          {"Road condition in 6 h", "Poor"},
          {"Road temperature in 2 h", -8.0},
          {"Road temperature in 6 h", "NaN"}}},
        {"00371_004_02784_0_0",
         {{"Road condition in 2 h", "Poor"},
          {"Road condition in 6 h", "Poor"},
          {"Road temperature in 2 h", -1.5},
          {"Road temperature in 6 h", -1.8}}},
        // 6 h's condition is NOT_KNOWN.
        {"00429_003_00000_0_0",
         {{"Road condition in 2 h", "Normal"},
          {"Road condition in 6 h", "NaN"},
          {"Road temperature in 2 h", -8.9},
          {"Road temperature in 6 h", -8.7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Four readings per section, conditions first and then temperatures. Each is stamped with
        // the time of making rather than its step's time.
        const std::vector<Reading> readings = roadForecastReadings(converted.sections[c.section]);
        ASSERT_EQ(readings.size(), c.rows.size());
        for (const Reading& reading : readings)
            EXPECT_EQ(reading.measuredUtc, kProduced);
        // 08:05 is 15 minutes after the time of making, so every row is current.
        const auto rows = rowsAt(converted.sections[c.section], "2026-12-17T08:05:00Z");
        auto expectedRow = c.rows.begin();
        // Rows are matched against the expected list in the document's order, so their order is
        // checked as well as their values. Location and Observed are not forecast rows and are
        // skipped.
        for (const auto& [label, row] : rows.items()) {
            if (label == "location" || label == kObservedLabel)
                continue;
            ASSERT_NE(expectedRow, c.rows.end()) << label;
            EXPECT_EQ(label, expectedRow->first);
            EXPECT_EQ(row["value"], expectedRow->second) << label;
            // Only the road temperature rows carry units.
            EXPECT_EQ(row["units"], label.starts_with("Road temperature") ? "°C" : "") << label;
            ++expectedRow;
        }
        EXPECT_EQ(expectedRow, c.rows.end());
    }
}

// A forecast made more than 2 hours ago is not shown, as readings are not; without a time of
// making it is never shown as current.
TEST(RoadForecasts, AForecastOlderThanTwoHoursIsNotShown) {
    const RoadForecastsConversion converted =
        roadForecastsFromDigitraffic(fixture("forecast-sections-v2-forecasts.json"));
    const SectionForecast& forecast = converted.sections["00371_004_02784_0_0"];
    // Exactly two hours after 07:50:12 the forecast is still shown; one second later it is not, so
    // the limit includes its end.
    EXPECT_EQ(rowsAt(forecast, "2026-12-17T09:50:12Z")["Road condition in 2 h"]["value"], "Poor");
    // The station's only rows are the forecast's, so the whole station is left out.
    EXPECT_TRUE(rowsAt(forecast, "2026-12-17T09:50:13Z").is_null());
    // A separate reading, five minutes old, keeps the station in the document at 10:00. Its
    // forecast rows, made 2 h 9 min 48 s earlier, become "NaN".
    StationReadings station{"x", 60, 27, roadForecastReadings(forecast)};
    station.readings.push_back({"Air temperature", -1.0, "°C",
                                QDateTime::fromString("2026-12-17T09:55:00Z", Qt::ISODate)});
    const auto document =
        stationDocumentAt({station}, QDateTime::fromString("2026-12-17T10:00:00Z", Qt::ISODate));
    EXPECT_EQ(document.stations["x"]["Road condition in 2 h"]["value"], "NaN");
    EXPECT_EQ(document.stations["x"]["Road temperature in 6 h"]["value"], "NaN");

    // Without a time of making, every reading has an invalid measured time, which is never counted
    // as current.
    SectionForecast undated = forecast;
    undated.producedUtc = {};
    for (const Reading& reading : roadForecastReadings(undated))
        EXPECT_FALSE(reading.measuredUtc.isValid());
}

// The section's own time of making counts; the answer's stands in where a section has none.
TEST(RoadForecasts, TheAnswersTimeStandsInForTheSections) {
    QByteArray body = fixture("forecast-sections-v2-forecasts.json");
    // This is the time of making that closes the entry listed just before 00409's. Changing it to
    // 07:20 gives 00371 its own time. The raw string's spacing must match the fixture exactly.
    body.replace(R"("dataUpdatedTime" : "2026-12-17T07:50:12Z"
  }, {
    "id" : "00409_001_01796_0_0")",
                 R"("dataUpdatedTime" : "2026-12-17T07:20:00Z"
  }, {
    "id" : "00409_001_01796_0_0")");
    // The last entry's time of making becomes a number, which is no usable time, so the answer's
    // time stands in for it.
    body.replace(R"("dataUpdatedTime" : "2026-12-17T07:50:12Z"
  } ]
})",
                 R"("dataUpdatedTime" : 17
  } ]
})");
    // Shows that at least one of the replacements found its text.
    ASSERT_NE(body, fixture("forecast-sections-v2-forecasts.json"));
    const RoadForecastsConversion converted = roadForecastsFromDigitraffic(body);
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_EQ(converted.sections["00371_004_02784_0_0"].producedUtc,
              QDateTime::fromString("2026-12-17T07:20:00Z", Qt::ISODate));
    EXPECT_EQ(converted.sections["00409_001_01796_0_0"].producedUtc, kProduced);
    EXPECT_EQ(converted.sections["00429_003_00000_0_0"].producedUtc, kProduced);
}

// Entries that cannot be used are left out with a reason; the rest of the answer stands.
TEST(RoadForecasts, MalformedEntriesAreSkipped) {
    // Seven skipped lines come from: the entry without an id, the one whose id is a number, A
    // whose forecasts are an object, B's bare 17, B's step without a name, the second B, and the
    // bare "C". B's string temperature, unknown condition code and numeric condition stay as
    // readings without a value.
    const RoadForecastsConversion converted = roadForecastsFromDigitraffic(R"({
        "dataUpdatedTime": "2026-12-17T07:50:12Z",
        "forecastSections": [
            {"forecasts": []},
            {"id": 42, "forecasts": []},
            {"id": "A", "forecasts": {"forecastName": "2h"}},
            {"id": "B", "forecasts": [
                17, {"time": "2026-12-17T10:00:00Z"},
                {"forecastName": "2h", "roadTemperature": "-3.0",
                 "overallRoadCondition": "SOMETHING_NEW"},
                {"forecastName": "6h", "roadTemperature": -2, "overallRoadCondition": 3}]},
            {"id": "B", "forecasts": []},
            "C"
        ]})");
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_EQ(converted.sections.keys(), QStringList{"B"});
    EXPECT_EQ(converted.skipped.size(), 7) << converted.skipped.join('\n').toStdString();
    EXPECT_TRUE(converted.skipped.contains("section A: no forecasts"));
    EXPECT_TRUE(converted.skipped.contains("section B: listed twice"));
    // Readings run: 2 h condition, 6 h condition, 2 h temperature, 6 h temperature. The integer -2
    // comes out as the double -2.0.
    const std::vector<Reading> readings = roadForecastReadings(converted.sections["B"]);
    ASSERT_EQ(readings.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readings[0].value));  // unknown code
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readings[1].value));  // not a string
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readings[2].value));  // a string
    EXPECT_EQ(readings[3].value, ReadingValue(-2.0));
}

TEST(ForecastSections, MalformedSectionsAreSkipped) {
    const ForecastSectionsConversion converted = forecastSectionsFromDigitraffic(R"({
        "type": "FeatureCollection",
        "features": [
            {"id": "A", "geometry": {"type": "Point", "coordinates": [27.0, 60.0]}},
            {"id": "B", "geometry": {"type": "LineString", "coordinates": [[27.0, 60.0], [27.1]]}},
            {"id": "C", "geometry": {"type": "LineString", "coordinates": [[27.0, 95.0]]}},
            {"id": "D", "geometry": {"type": "MultiLineString", "coordinates": [[]]}},
            {"id": "E", "geometry": {"type": "MultiLineString", "coordinates": []}},
            {"id": "F", "geometry": null},
            {"geometry": {"type": "LineString", "coordinates": [[27.0, 60.0]]}},
            {"id": "G", "properties": {"id": "H"},
             "geometry": {"type": "LineString", "coordinates": [[27.0, 60.0]]}},
            {"properties": {"id": "I"},
             "geometry": {"type": "MultiLineString", "coordinates": [[[27.0, 60.0, 0.0]]]}},
            {"id": "G", "geometry": {"type": "LineString", "coordinates": [[28.0, 61.0]]}},
            null
        ]})");
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    ASSERT_EQ(converted.sections.size(), 2u);
    EXPECT_EQ(converted.sections[0].id, "G");
    EXPECT_EQ(converted.sections[1].id, "I");
    EXPECT_EQ(converted.skipped.size(), 9) << converted.skipped.join('\n').toStdString();
    EXPECT_TRUE(converted.skipped.contains("section A: a geometry of type \"Point\""));
    EXPECT_TRUE(converted.skipped.contains("section G: listed twice"));
    // A one-point line is a place on the road.
    const auto nearest = ForecastSectionIndex(converted.sections).nearest({60.01, 27.0});
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->id, "G");
    EXPECT_NEAR(nearest->metres, 1112, 1);
}

TEST(RoadForecasts, UnusableAnswersAreErrors) {
    // 600 nested arrays, beyond the 512 levels the converters accept.
    const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');
    struct Case {
        const char* name;
        QByteArray body;
        const char* fragment;
    };
    // Every case goes through both converters and expects the same fragment from each.
    const std::vector<Case> cases = {
        {"Empty", "", "not JSON"},
        {"Truncated", fixture("forecast-sections-v2-forecasts.json").left(300), "not JSON"},
        {"TooDeep", deep, "nested deeper than 512 levels"},
        {"Html", "<html>Service unavailable</html>", "not JSON"},
        {"Array", "[]", "not a collection"},
        {"WrongMember", R"({"features": []})", "not a collection"},
        {"NotAList", R"({"forecastSections": {}, "features": {}})", "not a collection"},
        {"Binary", QByteArray("\x1f\x8b\x08\0\0\0", 6), "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadForecastsConversion forecasts = roadForecastsFromDigitraffic(c.body);
        EXPECT_TRUE(forecasts.error.contains(c.fragment)) << forecasts.error.toStdString();
        // On an error, no sections come through at all.
        EXPECT_TRUE(forecasts.sections.isEmpty());
        const ForecastSectionsConversion sections = forecastSectionsFromDigitraffic(
            c.name == std::string_view("WrongMember") ? QByteArray(R"({"forecastSections": []})")
                                                      : c.body);
        EXPECT_TRUE(sections.error.contains(c.fragment)) << sections.error.toStdString();
        EXPECT_TRUE(sections.sections.empty());
    }
}

}  // namespace
