#include "infoserver/upstream/fmi_observations.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "infoserver/upstream/measurement_names.h"

namespace infoserver::upstream {

namespace {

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
    return {std::llround(lat * 1e5), std::llround(lon * 1e5)};
}

struct Latest {
    double time = -INFINITY;
    double value = NAN;
};

struct Observation {
    std::size_t firstPoint = 0;  // the member's stations are the points from here on
    QStringList positions;       // "lat lon unixtime" tokens
    QStringList values;          // one row of fields per position
    QStringList fields;          // parameter codes in value order
};

bool usablePosition(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

// Seconds since 1970 up to the end of year 9999: a time beyond that is no observation time, and
// would not fit the date types.
bool usableTime(double time) {
    return std::isfinite(time) && std::abs(time) <= 253402300799.0;
}

// The rows of one station: consecutive rows at one position with times going forward. Two
// stations at one spot follow each other, so the second begins where the time goes back.
struct RowBlock {
    PositionKey position;
    std::vector<qsizetype> rows;
};

// The blocks of usable rows, in the order of the answer; false on a malformed member.
bool rowBlocksOf(const Observation& observation, std::vector<RowBlock>* blocks, QString* error) {
    const auto fieldCount = observation.fields.size();
    if (fieldCount == 0 || observation.positions.size() % 3 != 0 ||
        observation.values.size() != observation.positions.size() / 3 * fieldCount) {
        *error = QStringLiteral("the values do not match the positions and fields");
        return false;
    }
    double previousTime = -INFINITY;
    for (qsizetype row = 0; row < observation.positions.size() / 3; ++row) {
        bool latOk = false, lonOk = false, timeOk = false;
        const double lat = observation.positions[row * 3].toDouble(&latOk);
        const double lon = observation.positions[row * 3 + 1].toDouble(&lonOk);
        const double time = observation.positions[row * 3 + 2].toDouble(&timeOk);
        if (!latOk || !lonOk || !timeOk || !usablePosition(lat, lon) || !usableTime(time))
            continue;
        const PositionKey position = keyOf(lat, lon);
        if (blocks->empty() || blocks->back().position != position || time <= previousTime)
            blocks->push_back({position, {}});
        blocks->back().rows.push_back(row);
        previousTime = time;
    }
    return true;
}

// The latest value of each field over `rows`, added to `values`.
void collectRows(const Observation& observation, const std::vector<qsizetype>& rows,
                 std::vector<Latest>* values) {
    const auto fieldCount = observation.fields.size();
    values->resize(static_cast<std::size_t>(fieldCount));
    for (const qsizetype row : rows) {
        const double time = observation.positions[row * 3 + 2].toDouble();
        for (qsizetype field = 0; field < fieldCount; ++field) {
            bool ok = false;
            const double value = observation.values[row * fieldCount + field].toDouble(&ok);
            Latest& slot = (*values)[static_cast<std::size_t>(field)];
            // The newest reading that is there; a later NaN does not hide an earlier value.
            if (ok && std::isfinite(value) && time >= slot.time)
                slot = {time, value};
        }
    }
}

// What one pass over the answer gathers.
struct WfsScan {
    std::vector<Point> points;
    QStringList fields;  // the parameters of every member, in value order
    std::map<QString, std::vector<Latest>> latest;  // by point id
    std::map<QString, QString> unmatched;           // point id: why its values are not known
    Observation observation;                        // the member being read
    bool sawCollection = false;
    QString exceptionText;
};

QStringList elementTokens(QXmlStreamReader& reader, const QRegularExpression& separator) {
    return reader.readElementText(QXmlStreamReader::SkipChildElements)
        .split(separator, Qt::SkipEmptyParts);
}

void readStartElement(QXmlStreamReader& reader, WfsScan* scan) {
    static const QRegularExpression kWhitespace(QStringLiteral("\\s+"));
    const auto name = reader.name();
    std::vector<Point>& points = scan->points;
    if (name == u"FeatureCollection") {
        scan->sawCollection = true;
    } else if (name == u"GridSeriesObservation") {
        scan->observation.firstPoint = points.size();
    } else if (name == u"ExceptionText") {
        scan->exceptionText +=
            reader.readElementText(QXmlStreamReader::SkipChildElements).simplified() + ' ';
    } else if (name == u"Point" && reader.namespaceUri() == kGml) {
        points.push_back({reader.attributes().value(kGml, "id").toString(), {}, NAN, NAN});
    } else if (name == u"name" && reader.namespaceUri() == kGml && !points.empty() &&
               points.back().name.isEmpty()) {
        points.back().name = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    } else if (name == u"pos" && !points.empty()) {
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
        scan->observation.positions = elementTokens(reader, kWhitespace);
    } else if (name == u"doubleOrNilReasonTupleList") {
        scan->observation.values = elementTokens(reader, kWhitespace);
    } else if (name == u"field") {
        scan->observation.fields << reader.attributes().value("name").toString();
    }
}

// Gives each station of the member its rows: by place, when the blocks come in the order of the
// stations with a usable position; else by position, where only one station stands there.
void matchStations(const Observation& observation, const std::vector<RowBlock>& blocks,
                   WfsScan* scan) {
    // A member that lists no stations of its own is read with those listed before it.
    const bool ownPoints = observation.firstPoint < scan->points.size();
    std::vector<const Point*> stations;
    QSet<QString> ids;
    for (std::size_t i = ownPoints ? observation.firstPoint : 0; i < scan->points.size(); ++i) {
        const Point& point = scan->points[i];
        if (usablePosition(point.lat, point.lon) && !ids.contains(point.id)) {
            ids.insert(point.id);
            stations.push_back(&point);
        }
    }
    const bool inOrder = std::equal(blocks.begin(), blocks.end(), stations.begin(), stations.end(),
                                    [](const RowBlock& block, const Point* station) {
                                        return block.position == keyOf(station->lat, station->lon);
                                    });
    if (inOrder) {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            collectRows(observation, blocks[i].rows, &scan->latest[stations[i]->id]);
        return;
    }
    std::map<PositionKey, std::vector<const Point*>> atPosition;
    for (const Point* station : stations)
        atPosition[keyOf(station->lat, station->lon)].push_back(station);
    for (const RowBlock& block : blocks) {
        const auto found = atPosition.find(block.position);
        if (found == atPosition.end())
            continue;
        std::vector<const Point*>& here = found->second;
        if (here.size() == 1) {
            collectRows(observation, block.rows, &scan->latest[here.front()->id]);
            continue;
        }
        // Stations sharing the position, each named once with the others there.
        const std::vector<const Point*> together = std::exchange(here, {});
        for (const Point* station : together) {
            QStringList others;
            for (const Point* other : together) {
                if (other != station)
                    others << (other->name.isEmpty() ? other->id : other->name);
            }
            scan->unmatched[station->id] =
                "at the same position as " + others.join(", ") +
                ", and the order of the answer does not tell their observations apart";
        }
    }
}

// Takes in the member just read; false, with the error, when the answer is unusable.
bool endObservation(WfsScan* scan, QString* error) {
    std::vector<RowBlock> blocks;
    if (!rowBlocksOf(scan->observation, &blocks, error))
        return false;
    if (scan->fields.isEmpty()) {
        scan->fields = scan->observation.fields;
    } else if (scan->fields != scan->observation.fields) {
        *error = QStringLiteral("members of the answer name different parameters");
        return false;
    }
    matchStations(scan->observation, blocks, scan);
    scan->observation = {};
    return true;
}

// One pass over the answer; false, with the error, when it is unusable as a whole.
bool scanAnswer(QByteArrayView xml, WfsScan* scan, QString* error) {
    QXmlStreamReader reader(xml.toByteArray());
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            readStartElement(reader, scan);
        } else if (reader.isEndElement() && reader.name() == u"GridSeriesObservation") {
            if (!endObservation(scan, error))
                return false;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("not well-formed XML: %1 (line %2)")
                     .arg(reader.errorString())
                     .arg(reader.lineNumber());
    } else if (!scan->exceptionText.isEmpty()) {
        *error = "FMI refused the query: " + scan->exceptionText.trimmed();
    } else if (!scan->sawCollection) {
        *error = QStringLiteral("not a WFS feature collection");
    }
    return error->isEmpty();
}

// The station's readings of the parameters that have a name, each with its newest value.
std::vector<Reading> readingsOf(const QStringList& fields, const std::vector<Latest>& values) {
    std::vector<Reading> readings;
    for (qsizetype field = 0; field < fields.size(); ++field) {
        const auto measurement = measurementNameOf(fields[field]);
        if (!measurement)
            continue;
        const Latest& latestValue = values[static_cast<std::size_t>(field)];
        Reading reading{measurement->label, std::monostate(), measurement->units, {}};
        if (std::isfinite(latestValue.value)) {
            reading.value = latestValue.value;
            reading.measuredUtc =
                QDateTime::fromSecsSinceEpoch(static_cast<qint64>(latestValue.time), Qt::UTC);
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

}  // namespace

FmiConversion stationsFromFmiWfs(QByteArrayView xml) {
    FmiConversion result;
    WfsScan scan;
    if (!scanAnswer(xml, &scan, &result.error))
        return result;

    QSet<QString> seenPoints;
    QSet<QString> names;
    for (const Point& point : scan.points) {
        if (seenPoints.contains(point.id))
            continue;  // the same point is listed in each member
        seenPoints.insert(point.id);
        const QString label = point.name.isEmpty() ? point.id : point.name;
        if (point.name.isEmpty()) {
            result.dropped << label + ": no name";
            continue;
        }
        if (!usablePosition(point.lat, point.lon)) {
            result.dropped << label + ": no usable position";
            continue;
        }
        if (const auto reason = scan.unmatched.find(point.id); reason != scan.unmatched.end()) {
            result.dropped << label + ": " + reason->second;
            continue;
        }
        const auto values = scan.latest.find(point.id);
        if (values == scan.latest.end())
            continue;  // no observations in the answer
        QString name = point.name;
        if (names.contains(name))
            name += " (" + point.id.section('-', -1) + ")";
        names.insert(name);
        result.stations.push_back(
            {name, point.lat, point.lon, readingsOf(scan.fields, values->second)});
    }
    return result;
}

}  // namespace infoserver::upstream
