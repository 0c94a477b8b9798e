/*
 * Maps FMI parameter codes to display labels and units through one fixed table. The same table
 * also yields the list of codes the server asks for, so both answers come from the same rows.
 */
#include "infoserver/upstream/measurement_names.h"

#include <QStringList>
#include <array>

namespace infoserver::upstream {

namespace {

struct Entry {
    const char* code;
    const char* label;
    const char* units;
};

// The row order here is the feed order that servedMeasurementCodes returns; adding a row both
// names a code and adds it to that list.
constexpr std::array kEntries{
    Entry{"t2m", "Air temperature", "degC"},
    Entry{"ws_10min", "Wind speed", "m/s"},
    Entry{"wg_10min", "Gust speed", "m/s"},
    Entry{"wd_10min", "Wind direction", "deg"},
    Entry{"rh", "Relative humidity", "%"},
    Entry{"td", "Dew-point temperature", "degC"},
    Entry{"r_1h", "Precipitation amount", "mm"},
    Entry{"ri_10min", "Precipitation intensity", "mm/h"},
    Entry{"snow_aws", "Snow depth", "cm"},
    Entry{"p_sea", "Pressure (msl)", "hPa"},
    Entry{"vis", "Horizontal visibility", "m"},
    Entry{"n_man", "Cloud amount", "1/8"},
};

}  // namespace

std::optional<MeasurementName> measurementNameOf(const QString& fmiCode) {
    // The lookup is a linear scan over the table, and the match is case-sensitive, so "T2M" finds
    // nothing.
    for (const Entry& entry : kEntries) {
        if (fmiCode == QLatin1String(entry.code))
            return MeasurementName{QString::fromLatin1(entry.label),
                                   QString::fromLatin1(entry.units)};
    }
    return std::nullopt;
}

const QStringList& servedMeasurementCodes() {
    static const QStringList codes = [] {
        QStringList list;
        for (const Entry& entry : kEntries)
            list << QString::fromLatin1(entry.code);
        return list;
    }();
    return codes;
}

}  // namespace infoserver::upstream
