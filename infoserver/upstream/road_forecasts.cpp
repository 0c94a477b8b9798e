/*
 * Converts Digitraffic's section forecasts into a hash of SectionForecast by id, and turns one
 * section's forecast into the four table rows a station shows. Parsing goes section by section and
 * step by step, skipping with a reason whatever cannot be used while keeping the rest. A section's
 * own production time falls back to the answer's. roadForecastReadings looks steps up by name
 * ("2h", "6h") and leaves a row without a value where the step or field is missing.
 */
#include "infoserver/upstream/road_forecasts.h"

#include <array>
#include <cmath>
#include <string_view>

#include "infoserver/upstream/json_members.h"
#include "utils/src/utils_base.h"

namespace infoserver::upstream {

namespace {

using json_members::finiteNumber;
using json_members::member;
using json_members::text;
using json_members::utcTime;

std::optional<RoadForecastStep> stepOf(const Json& forecast) {
    // Only the name is required; time, temperature and condition may each be absent and then stay
    // invalid, nothing or empty.
    RoadForecastStep step{text(member(forecast, "forecastName")), {}, {}, {}};
    if (step.name.isEmpty())
        return std::nullopt;
    step.timeUtc = utcTime(member(forecast, "time"));
    step.roadTemperature = finiteNumber(member(forecast, "roadTemperature"));
    step.overallRoadCondition = text(member(forecast, "overallRoadCondition"));
    return step;
}

const RoadForecastStep* stepNamed(const SectionForecast& forecast, QStringView name) {
    for (const RoadForecastStep& step : forecast.steps) {
        // If the answer repeats a name, the first step with that name wins.
        if (step.name == name)
            return &step;
    }
    return nullptr;
}

// Digitraffic's overall road condition in the words of the table; nothing for NOT_KNOWN.
ReadingValue conditionWords(const QString& code) {
    struct Words {
        const char* code;
        const char* words;
    };
    static constexpr std::array kWords{Words{"NORMAL_CONDITION", "Normal"},
                                       Words{"POOR_CONDITION", "Poor"},
                                       Words{"EXTREMELY_POOR_CONDITION", "Extremely poor"}};
    for (const Words& entry : kWords) {
        if (code == QLatin1StringView(entry.code))
            return QString::fromLatin1(entry.words);
    }
    // NOT_KNOWN, an empty code and any unlisted code all give monostate.
    return std::monostate();
}

}  // namespace

RoadForecastsConversion roadForecastsFromDigitraffic(QByteArrayView json) {
    RoadForecastsConversion result;
    QString why;
    const std::optional<Json> parsed = json_members::parseAnswer(json, &why);
    if (!parsed) {
        result.error = "not JSON: " + why;
        return result;
    }
    const Json* sections = json_members::arrayMember(*parsed, "forecastSections");
    if (!sections) {
        result.error = QStringLiteral("not a collection of section forecasts");
        return result;
    }
    const QDateTime answerProduced = utcTime(member(*parsed, "dataUpdatedTime"));
    for (const Json& section : *sections) {
        const QString id = text(member(section, "id"));
        if (id.isEmpty()) {
            result.skipped << QStringLiteral("a forecast without a section id");
            continue;
        }
        const QString label = "section " + id.left(60);
        // The first section with a given id is kept and later repeats are reported; a section with
        // an empty forecasts array still counts as seen.
        if (result.sections.contains(id)) {
            result.skipped << label + ": listed twice";
            continue;
        }
        const Json* forecasts = member(section, "forecasts");
        if (!forecasts || !forecasts->is_array()) {
            result.skipped << label + ": no forecasts";
            continue;
        }
        SectionForecast forecast;
        forecast.producedUtc = utcTime(member(section, "dataUpdatedTime"));
        // A section without dataUpdatedTime takes the answer's top-level dataUpdatedTime; if that
        // is missing too, producedUtc stays invalid.
        if (!forecast.producedUtc.isValid())
            forecast.producedUtc = answerProduced;
        for (const Json& entry : *forecasts) {
            if (auto step = stepOf(entry))
                forecast.steps.push_back(std::move(*step));
            else
                result.skipped << label + ": a forecast without a name";
        }
        result.sections.emplace(id, std::move(forecast));
    }
    return result;
}

std::vector<Reading> roadForecastReadings(const SectionForecast& forecast) {
    std::vector<Reading> readings;
    // Condition rows come first, then temperature rows, each for 2 h and then 6 h, so the four
    // rows keep the same order and labels even for an empty forecast.
    for (const char* hours : {"2", "6"}) {
        const RoadForecastStep* step = stepNamed(forecast, QString::fromLatin1(hours) + 'h');
        readings.push_back({QStringLiteral("Road condition in %1 h").arg(hours),
                            step ? conditionWords(step->overallRoadCondition) : std::monostate(),
                            QString(), forecast.producedUtc});
    }
    for (const char* hours : {"2", "6"}) {
        const RoadForecastStep* step = stepNamed(forecast, QString::fromLatin1(hours) + 'h');
        ReadingValue value;
        // A step that is present but has no temperature keeps the default-constructed ReadingValue
        // rather than a zero.
        if (step && step->roadTemperature)
            value = *step->roadTemperature;
        readings.push_back({QStringLiteral("Road temperature in %1 h").arg(hours), value,
                            QStringLiteral("°C"), forecast.producedUtc});
    }
    return readings;
}

}  // namespace infoserver::upstream
