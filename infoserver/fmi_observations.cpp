/*
 * Parses the XML answer of a weather observation query in one streaming pass, gathering station
 * points (id, name, position) and the grid-series blocks of positions, times and values. Each
 * block is folded, at its end tag, into the newest finite value of each field at each rounded
 * position, and all blocks must name the same fields. After the pass, an XML error, exception text
 * or a missing feature collection makes the whole answer an error. Otherwise each distinct named
 * point with a usable position is matched to its values by coordinates and becomes a station whose
 * readings follow the field order.
 */
#include "infoserver/fmi_observations.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <map>

#include "infoserver/measurement_names.h"

namespace {

// The namespace required of point, name and the point's id attribute; pos and the observation
// elements are matched by local name alone.
const QString kGml = QStringLiteral("http://www.opengis.net/gml/3.2");

struct Point {
    QString id;  // "point-<fmisid>"
    QString name;
    double lat = NAN;
    double lon = NAN;
};

// Positions in the coverage repeat the stations' coordinates; 1e-5 degrees is their precision.
using PositionKey = std::pair<qint64, qint64>;
PositionKey keyOf(double lat, double lon) {
    // Example: 60.17523, 24.94459 gives (6017523, 2494459), so the same position written in both
    // places maps to one key even if the parsed doubles differ in their last bits.
    return {std::llround(lat * 1e5), std::llround(lon * 1e5)};
}

// Starts before any time, so the first finite reading always takes the slot.
struct Latest {
    double time = -INFINITY;
    double value = NAN;
};

// Filled as one GridSeriesObservation's elements are met, and cleared after that block is
// collected.
struct Observation {
    QStringList positions;  // "lat lon unixtime" tokens
    QStringList values;     // one row of fields per position
    QStringList fields;     // parameter codes in value order
};

bool usablePosition(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

// Adds the latest value of each field at each position to `latest`; false on a malformed block.
bool collect(const Observation& observation, std::map<PositionKey, std::vector<Latest>>* latest,
             QString* error) {
    const auto fieldCount = observation.fields.size();
    // Example: two positions give 6 tokens; with 3 fields the values must be exactly 2 × 3 = 6
    // tokens, or rows and values cannot be paired. A block with no fields is refused too.
    if (fieldCount == 0 || observation.positions.size() % 3 != 0 ||
        observation.values.size() != observation.positions.size() / 3 * fieldCount) {
        *error = QStringLiteral("the values do not match the positions and fields");
        return false;
    }
    for (qsizetype row = 0; row < observation.positions.size() / 3; ++row) {
        bool latOk = false, lonOk = false, timeOk = false;
        const double lat = observation.positions[row * 3].toDouble(&latOk);
        const double lon = observation.positions[row * 3 + 1].toDouble(&lonOk);
        const double time = observation.positions[row * 3 + 2].toDouble(&timeOk);
        // A row with an unreadable token or out-of-range coordinates is skipped, not treated as an
        // error.
        if (!latOk || !lonOk || !timeOk || !usablePosition(lat, lon))
            continue;
        // Rows at the same position, from this block or an earlier one, share one vector; resize
        // keeps earlier slots, and the caller rejects the answer afterwards if a block's fields
        // differ.
        auto& values = (*latest)[keyOf(lat, lon)];
        values.resize(static_cast<std::size_t>(fieldCount));
        for (qsizetype field = 0; field < fieldCount; ++field) {
            bool ok = false;
            // Row r, field f is token r × fieldCount + f; with 3 fields, row 1, field 2 is token
            // 5.
            const double value = observation.values[row * fieldCount + field].toDouble(&ok);
            Latest& slot = values[static_cast<std::size_t>(field)];
            // The newest reading that is there; a later NaN does not hide an earlier value.
            if (ok && std::isfinite(value) && time >= slot.time)
                slot = {time, value};
        }
    }
    return true;
}

}  // namespace

FmiConversion stationsFromFmiWfs(QByteArrayView xml) {
    FmiConversion result;
    QXmlStreamReader reader(xml.toByteArray());
    std::vector<Point> points;
    QStringList fields;
    std::map<PositionKey, std::vector<Latest>> latest;
    Observation observation;
    bool sawCollection = false;
    QString exceptionText;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            // Only remembered: without it, and with no other error, the answer is rejected as not
            // a feature collection.
            if (name == u"FeatureCollection") {
                sawCollection = true;
            } else if (name == u"ExceptionText") {
                // The texts of all exception elements are joined, each followed by a space, and
                // reported after the pass.
                exceptionText +=
                    reader.readElementText(QXmlStreamReader::SkipChildElements).simplified() + ' ';
            } else if (name == u"Point" && reader.namespaceUri() == kGml) {
                // A new point starts with no name and no position; the name and pos elements that
                // follow fill in this last one.
                points.push_back({reader.attributes().value(kGml, "id").toString(), {}, NAN, NAN});
            } else if (name == u"name" && reader.namespaceUri() == kGml && !points.empty() &&
                       points.back().name.isEmpty()) {
                // Only the first GML name of a point is kept.
                points.back().name =
                    reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (name == u"pos" && !points.empty()) {
                // Only the first two tokens are used, latitude then longitude; if either is
                // unreadable both stay NaN, so the point is later dropped as having no usable
                // position.
                const QStringList pos = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                            .split(' ', Qt::SkipEmptyParts);
                if (pos.size() >= 2) {
                    bool latOk = false, lonOk = false;
                    points.back().lat = pos[0].toDouble(&latOk);
                    points.back().lon = pos[1].toDouble(&lonOk);
                    if (!latOk || !lonOk)
                        points.back().lat = points.back().lon = NAN;
                }
            } else if (name == u"positions") {
                // Split on any whitespace, since the list spans lines; a repeated element in one
                // block replaces the earlier list.
                observation.positions = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                            .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            } else if (name == u"doubleOrNilReasonTupleList") {
                observation.values = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                         .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            } else if (name == u"field") {
                // Fields accumulate in document order and give the column order of the values.
                observation.fields << reader.attributes().value("name").toString();
            }
        } else if (reader.isEndElement() && reader.name() == u"GridSeriesObservation") {
            // A malformed block ends the whole conversion with collect's error.
            if (!collect(observation, &latest, &result.error))
                return result;
            // The first block fixes the field list used for readings; each later one must list the
            // same codes in the same order.
            if (fields.isEmpty())
                fields = observation.fields;
            else if (fields != observation.fields) {
                result.error = QStringLiteral("members of the answer name different parameters");
                return result;
            }
            // Cleared so the next block inherits no positions, values or fields.
            observation = {};
        }
    }
    // An XML error is reported ahead of exception text or a missing collection, with the reader's
    // line number.
    if (reader.hasError()) {
        result.error = QStringLiteral("not well-formed XML: %1 (line %2)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber());
        return result;
    }
    if (!exceptionText.isEmpty()) {
        result.error = "FMI refused the query: " + exceptionText.trimmed();
        return result;
    }
    if (!sawCollection) {
        result.error = QStringLiteral("not a WFS feature collection");
        return result;
    }

    // Used only as a set of point ids already handled.
    QHash<QString, int> seenPoints;
    QSet<QString> names;
    for (const Point& point : points) {
        if (seenPoints.contains(point.id))
            continue;  // the same point is listed in each member
        seenPoints.insert(point.id, 1);
        // A nameless point is reported under its id.
        const QString label = point.name.isEmpty() ? point.id : point.name;
        if (point.name.isEmpty()) {
            result.dropped << label + ": no name";
            continue;
        }
        if (!usablePosition(point.lat, point.lon)) {
            result.dropped << label + ": no usable position";
            continue;
        }
        // Paired only where some observation position rounds to the same key; a point with none is
        // left out without a dropped entry.
        const auto values = latest.find(keyOf(point.lat, point.lon));
        if (values == latest.end())
            continue;  // no observations in the answer
        QString name = point.name;
        // Example: a second point named Harbour with id point-100971 becomes Harbour (100971), the
        // part after the last hyphen.
        if (names.contains(name))
            name += " (" + point.id.section('-', -1) + ")";
        names.insert(name);
        StationReadings station{name, point.lat, point.lon, {}};
        for (qsizetype field = 0; field < fields.size(); ++field) {
            const auto measurement = measurementNameOf(fields[field]);
            // Fields without a known measurement name get no reading.
            if (!measurement)
                continue;
            // Indexed by field position; collect sized every vector to the common field count.
            const Latest& latestValue = values->second[static_cast<std::size_t>(field)];
            Reading reading{measurement->label, std::monostate(), measurement->units, {}};
            // A field with no finite reading still gets a reading, with no value and no time.
            if (std::isfinite(latestValue.value)) {
                reading.value = latestValue.value;
                reading.measuredUtc =
                    QDateTime::fromSecsSinceEpoch(static_cast<qint64>(latestValue.time), Qt::UTC);
            }
            station.readings.push_back(std::move(reading));
        }
        result.stations.push_back(std::move(station));
    }
    return result;
}
