// FMI's multipointcoverage answer to the feed's station document, on a recorded answer and on
// variants of it with the faults real answers have.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/upstream/fmi_observations.h"
#include "utils/src/json/json_text.h"

using namespace infoserver::upstream;

namespace {

// Reads a file from the fixture directory named by the KELIVISIO_FIXTURES macro. A file that
// cannot be opened gives an empty array, which the converter reports as an error, so a missing
// fixture fails the test that uses it rather than failing here.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELIVISIO_FIXTURES "/infoserver/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every variant below starts from this answer and changes it by byte replacement. Each replaced
// text must therefore occur in this fixture exactly, spaces included, or the replacement leaves
// the answer as it was.
QByteArray recorded() {
    return fixture("fmi-wfs-observations-multipointcoverage-porvoo-2019.xml");
}

// Porvoo Emäsalo moved to the position of Porvoo Kilpilahti satama; three hourly steps.
QByteArray twoStationsAtOneSpot() {
    return fixture("fmi-wfs-observations-two-stations-one-position.xml");
}

// One row of the station document. A missing value is the string "NaN" rather than a number, as
// the expected documents show.
Json measurement(const Json& value, const char* units) {
    return {{"value", value}, {"units", units}};
}

// The feed's station document five minutes after the newest observation of the recording.
Json documentOf(const FmiConversion& converted) {
    // The newest observations are at 20:00 UTC, and the document shows them as "10.3. 22:00", two
    // hours ahead. At 20:05 every row is minutes old, well inside the two-hour limit tested
    // further down, so nothing is left out. Only the stations are kept here, not the list of what
    // was left out.
    return stationDocumentAt(converted.stations,
                             QDateTime::fromString("2019-03-10T20:05:00Z", Qt::ISODate))
        .stations;
}

TEST(FmiObservations, RecordedAnswerGivesTheLatestValuesAndNaNForMissing) {
    const FmiConversion converted = stationsFromFmiWfs(recorded());
    // Asserted first, so that a failed conversion stops here with its message instead of producing
    // a long document mismatch.
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_TRUE(converted.dropped.isEmpty());
    const Json expected = {{"Porvoo Kilpilahti satama",
                            {{"location", {25.54916, 60.30373}},
                             {"Observed", measurement("10.3. 22:00", "")},
                             {"Air temperature", measurement(-3.3, "degC")},
                             {"Relative humidity", measurement(77.0, "%")},
                             {"Wind direction", measurement(246.0, "deg")},
                             {"Wind speed", measurement(3.4, "m/s")},
                             {"Gust speed", measurement(5.6, "m/s")},
                             {"Pressure (msl)", measurement("NaN", "hPa")}}},
                           {"Porvoo Emäsalo",
                            {{"location", {25.62546, 60.20382}},
                             {"Observed", measurement("10.3. 22:00", "")},
                             {"Air temperature", measurement(-2.4, "degC")},
                             {"Relative humidity", measurement(77.0, "%")},
                             {"Wind direction", measurement(276.0, "deg")},
                             {"Wind speed", measurement(6.0, "m/s")},
                             {"Gust speed", measurement(7.5, "m/s")},
                             {"Pressure (msl)", measurement(988.2, "hPa")}}},
                           {"Porvoo Harabacka",
                            {{"location", {25.6073, 60.39172}},
                             {"Observed", measurement("10.3. 22:00", "")},
                             {"Air temperature", measurement(-4.7, "degC")},
                             {"Relative humidity", measurement(86.0, "%")},
                             {"Wind direction", measurement(224.0, "deg")},
                             {"Wind speed", measurement(1.9, "m/s")},
                             {"Gust speed", measurement(3.1, "m/s")},
                             {"Pressure (msl)", measurement(988.2, "hPa")}}}};
    const Json document = documentOf(converted);
    EXPECT_EQ(document, expected) << document.dump(1);
}

// One rewrite of the recorded answer and its outcome. `from` is replaced at every occurrence by
// `to`, and the surviving station names must come in the given order. An empty droppedFragment
// means no dropped line at all.
struct VariantCase {
    std::string name;
    QByteArray from, to;                // replaced throughout the recorded answer
    std::vector<std::string> stations;  // in the result, in order
    QString droppedFragment;            // in the one dropped line, when one is dropped
};

TEST(FmiObservations, StationsWithoutUsableNameOrPositionAreLeftOut) {
    // A latitude of 105 lies beyond ±90 and "north" is no number, so Emäsalo goes with the reason
    // "no usable position". A blank name drops Harabacka, which the dropped line can then only
    // name by its point id. A repeated name keeps both stations, the second one gets its point id
    // 101028 appended, and nothing is dropped.
    const std::vector<VariantCase> cases = {
        {"LatitudeAbove90",
         "60.20382 25.62546",
         "105.20382 25.62546",
         {"Porvoo Kilpilahti satama", "Porvoo Harabacka"},
         "Porvoo Emäsalo: no usable position"},
        {"NotANumber",
         "60.20382 25.62546",
         "north 25.62546",
         {"Porvoo Kilpilahti satama", "Porvoo Harabacka"},
         "Porvoo Emäsalo: no usable position"},
        {"EmptyName",
         "<gml:name>Porvoo Harabacka</gml:name>",
         "<gml:name> </gml:name>",
         {"Porvoo Kilpilahti satama", "Porvoo Emäsalo"},
         "point-101028: no name"},
        {"SameName",
         "<gml:name>Porvoo Harabacka</gml:name>",
         "<gml:name>Porvoo Emäsalo</gml:name>",
         {"Porvoo Kilpilahti satama", "Porvoo Emäsalo", "Porvoo Emäsalo (101028)"},
         {}},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // QByteArray::replace changes the array in place and replaces every occurrence, so each
        // case works on its own copy of the recording.
        const FmiConversion converted =
            stationsFromFmiWfs(QByteArray(recorded()).replace(c.from, c.to));
        ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
        std::vector<std::string> names;
        for (const StationReadings& station : converted.stations)
            names.push_back(station.name.toStdString());
        EXPECT_EQ(names, c.stations);
        if (c.droppedFragment.isEmpty()) {
            EXPECT_TRUE(converted.dropped.isEmpty());
        } else {
            // Asserted before dropped[0] is read, so an empty list ends the case instead of
            // indexing past its end.
            ASSERT_EQ(converted.dropped.size(), 1);
            EXPECT_TRUE(converted.dropped[0].contains(c.droppedFragment))
                << converted.dropped[0].toStdString();
        }
    }
}

TEST(FmiObservations, ALaterMissingReadingDoesNotHideAnEarlierOne) {
    // Harabacka's newest row, the one shown in the first test, loses its air temperature. The
    // reading falls back to its newest earlier value, -4.1 at 19:00 UTC, which at 20:05 is 65
    // minutes old and still shown.
    const FmiConversion converted = stationsFromFmiWfs(
        QByteArray(recorded())
            .replace("-4.7 86.0 224.0 1.9 3.1 988.2", "NaN 86.0 224.0 1.9 3.1 988.2"));
    EXPECT_EQ(documentOf(converted)["Porvoo Harabacka"]["Air temperature"]["value"], -4.1);
}

// A time that no date can hold leaves its row out, as a row without a usable position is.
TEST(FmiObservations, RowsWithImpossibleTimesAreLeftOut) {
    // Each of these times lies far outside any date, and one is not finite. The replaced text is
    // Kilpilahti satama's position followed by one of its row times, and every occurrence of it is
    // rewritten.
    for (const char* time : {"1e300", "-1.5e25", "inf"}) {
        SCOPED_TRACE(time);
        const FmiConversion converted =
            stationsFromFmiWfs(QByteArray(recorded())
                                   .replace("60.30373 25.54916  1552215600",
                                            QByteArray("60.30373 25.54916  ") + time));
        // A bad time spoils only its own row: the answer as a whole is no error, and the document
        // equals that of the untouched recording, so the values shown come from other rows.
        ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
        EXPECT_EQ(documentOf(converted), documentOf(stationsFromFmiWfs(recorded())));
    }
}

TEST(FmiObservations, ObservationsOlderThanTwoHoursAreNotShown) {
    // Harabacka's air temperature is last there at 19:00, everything else at 20:00.
    const FmiConversion converted = stationsFromFmiWfs(
        QByteArray(recorded())
            .replace("-4.7 86.0 224.0 1.9 3.1 988.2", "NaN 86.0 224.0 1.9 3.1 988.2"));
    // Builds the document for the same converted stations at the given UTC time, keeping both the
    // stations and the left-out list.
    auto at = [&](const char* now) {
        return stationDocumentAt(converted.stations, QDateTime::fromString(now, Qt::ISODate));
    };
    // At 21:30 the 20:00 readings are 1 h 30 min old and shown. Harabacka's air temperature, last
    // reported at 19:00, is 2 h 30 min old, so that one row becomes "NaN". The station stays
    // because its other rows are current.
    const StationDocument later = at("2019-03-10T21:30:00Z");
    EXPECT_TRUE(later.leftOut.isEmpty());
    const Json& harabacka = later.stations["Porvoo Harabacka"];
    EXPECT_EQ(harabacka["Observed"]["value"], "10.3. 22:00");
    EXPECT_EQ(harabacka["Air temperature"]["value"], "NaN");
    EXPECT_EQ(harabacka["Relative humidity"]["value"], 86.0);

    // At 22:30 even the 20:00 readings are 2 h 30 min old, so no station has a current row. All
    // three leave the document, and each gets a left-out line naming its newest time as shown,
    // "10.3. 22:00".
    const StationDocument muchLater = at("2019-03-10T22:30:00Z");
    EXPECT_TRUE(muchLater.stations.empty());
    EXPECT_EQ(muchLater.leftOut.size(), 3);
    EXPECT_TRUE(muchLater.leftOut.contains(
        "Porvoo Harabacka: no reading in the last 2 hours (newest 10.3. 22:00)"));
}

TEST(FmiObservations, UnusableAnswersAreErrors) {
    const QByteArray xml = recorded();
    struct Case {
        const char* name;
        QByteArray body;
        const char* fragment;
    };
    // Half the recording cuts the XML mid-element. Removing one data row leaves fewer value rows
    // than position rows, hence "do not match". The exception report's text is carried into the
    // error. The binary body is built with an explicit length of 10 because it holds zero bytes,
    // where a plain C string would end. The fragment "not" is broad, so the empty and binary
    // bodies are held to no exact wording.
    const std::vector<Case> cases = {
        {"Empty", "", "not"},
        {"Truncated", xml.left(xml.size() / 2), "not well-formed"},
        {"NotWfs", "<html><body>Service unavailable</body></html>", "not a WFS feature collection"},
        {"ExceptionReport",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<ExceptionReport xmlns="http://www.opengis.net/ows/1.1" version="2.0.0">
  <Exception exceptionCode="OperationParsingFailed">
    <ExceptionText>Invalid time interval!</ExceptionText>
  </Exception>
</ExceptionReport>)",
         "FMI refused the query: Invalid time interval!"},
        {"RowMissing", QByteArray(xml).replace("-0.6 74.0 317.0 3.9 7.1 985.9", ""),
         "do not match"},
        {"Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FmiConversion converted = stationsFromFmiWfs(c.body);
        // Only the message is checked here, not whether any stations came through alongside it.
        EXPECT_TRUE(converted.error.contains(c.fragment)) << converted.error.toStdString();
    }
}

// Stations at one spot: the rows of each come in the order of the station list, one station's
// after another's, and that order is what tells them apart.
TEST(FmiObservations, StationsAtOneSpotKeepTheirOwnReadings) {
    // The fixture puts Emäsalo at Kilpilahti satama's position, so only the order of the rows
    // tells their readings apart. Equal locations with different air temperature, wind direction
    // and pressure show that each station kept its own readings.
    const FmiConversion converted = stationsFromFmiWfs(twoStationsAtOneSpot());
    ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
    EXPECT_TRUE(converted.dropped.isEmpty()) << converted.dropped.join('\n').toStdString();
    Json document = documentOf(converted);
    // Three stations remain: the shared position costs neither station its place.
    ASSERT_EQ(document.size(), 3u) << document.dump(1);
    const Json& kilpilahti = document["Porvoo Kilpilahti satama"];
    const Json& emasalo = document["Porvoo Emäsalo"];
    EXPECT_EQ(kilpilahti["location"], emasalo["location"]);
    EXPECT_EQ(kilpilahti["Air temperature"], measurement(-3.3, "degC"));
    EXPECT_EQ(kilpilahti["Wind direction"], measurement(246.0, "deg"));
    EXPECT_EQ(kilpilahti["Pressure (msl)"], measurement("NaN", "hPa"));
    EXPECT_EQ(emasalo["Air temperature"], measurement(-2.4, "degC"));
    EXPECT_EQ(emasalo["Wind direction"], measurement(276.0, "deg"));
    EXPECT_EQ(emasalo["Pressure (msl)"], measurement(988.2, "hPa"));
    EXPECT_EQ(document["Porvoo Harabacka"]["Air temperature"], measurement(-4.7, "degC"));
}

// The text between `open` and `close`, split into lines without blanks.
QList<QByteArray> linesBetween(const QByteArray& xml, const QByteArray& open,
                               const QByteArray& close) {
    // `begin` is just past the first `open`, and the length runs to the first `close`, so each tag
    // is taken to occur once in the answer.
    const auto begin = xml.indexOf(open) + open.size();
    QList<QByteArray> lines = xml.mid(begin, xml.indexOf(close) - begin).split('\n');
    // The line break after `open` and the indentation before `close` give blank lines. Removing
    // them leaves only data lines, which keep their own indentation.
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    return lines;
}

// The rows of every station in the order of time rather than station by station.
QByteArray rowsInTimeOrder(QByteArray xml) {
    // The positions and the value tuples are reordered the same way, so each row keeps its
    // position and only the interleaving of stations changes.
    for (const auto& [open, close] :
         {std::pair<QByteArray, QByteArray>{"<gmlcov:positions>", "</gmlcov:positions>"},
          {"<gml:doubleOrNilReasonTupleList>", "</gml:doubleOrNilReasonTupleList>"}}) {
        const QList<QByteArray> rows = linesBetween(xml, open, close);
        // Three stations are assumed, each with `steps` rows, so station s's row for step t sits
        // at s * steps + t. With three steps, K0 K1 K2 E0 E1 E2 H0 H1 H2 becomes K0 E0 H0 K1 E1 H1
        // K2 E2 H2.
        const auto steps = rows.size() / 3;
        QList<QByteArray> reordered;
        for (qsizetype step = 0; step < steps; ++step) {
            for (qsizetype station = 0; station < 3; ++station)
                reordered << rows[station * steps + step];
        }
        // The joined rows equal the original text only where no blank line sat between rows.
        // Otherwise the replacement matches nothing, which the ASSERT_NE on the body in the test
        // below catches.
        xml.replace(rows.join('\n'), reordered.join('\n'));
    }
    return xml;
}

// When the rows cannot be given to the stations by their order, stations sharing a position are
// left out rather than shown with each other's readings; the others are found by position.
TEST(FmiObservations, StationsAtOneSpotAreLeftOutWhenTheOrderDoesNotTellThemApart) {
    const QByteArray xml = twoStationsAtOneSpot();
    // Harabacka's position through the end of its pointMember, with the fixture's exact spacing.
    // The second case inserts a new point member right after it.
    const QByteArray harabacka = R"(<gml:pos>60.39172 25.60730 </gml:pos>
            </gml:Point>
        </gml:pointMember>)";
    struct Case {
        const char* name;
        QByteArray body;
    };
    // In time order, the rows no longer come one station's after another's. In the second case a
    // fourth station without rows is listed, so the rows no longer divide among the listed
    // stations in order. Either way Harabacka, alone at its position, is still found with -4.7,
    // and the new station neither appears nor adds a dropped line.
    const std::vector<Case> cases = {
        {"RowsInTimeOrder", rowsInTimeOrder(xml)},
        {"AStationWithoutRows", QByteArray(xml).replace(harabacka, harabacka + R"(
              <gml:pointMember>
              <gml:Point gml:id="point-100000" srsName="http://www.opengis.net/def/crs/EPSG/0/4258" srsDimension="2">
                <gml:name>Porvoo Elsewhere</gml:name>
                <gml:pos>60.1 25.1 </gml:pos>
            </gml:Point>
        </gml:pointMember>)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a rewrite that matched nothing and would only test the unchanged answer
        // again.
        ASSERT_NE(c.body, xml);
        const FmiConversion converted = stationsFromFmiWfs(c.body);
        ASSERT_TRUE(converted.error.isEmpty()) << converted.error.toStdString();
        Json document = documentOf(converted);
        EXPECT_EQ(document.size(), 1u) << document.dump(1);
        EXPECT_EQ(document["Porvoo Harabacka"]["Air temperature"], measurement(-4.7, "degC"));
        // Exactly two dropped lines, one per station at the shared position, each naming the
        // other. Their order follows the station list, with Kilpilahti satama first.
        ASSERT_EQ(converted.dropped.size(), 2) << converted.dropped.join('\n').toStdString();
        EXPECT_TRUE(converted.dropped[0].startsWith(
            "Porvoo Kilpilahti satama: at the same position as Porvoo Emäsalo"))
            << converted.dropped[0].toStdString();
        EXPECT_TRUE(converted.dropped[1].startsWith(
            "Porvoo Emäsalo: at the same position as Porvoo Kilpilahti satama"))
            << converted.dropped[1].toStdString();
    }
}

}  // namespace
