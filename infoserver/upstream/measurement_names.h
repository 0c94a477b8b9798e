#pragma once

// FMI's observation parameters as the feed names them: the label and unit of FMI's
// observableProperty metadata (e.g. t2m -> "Air temperature", "degC").

#include <QString>
#include <optional>

namespace infoserver::upstream {

struct MeasurementName {
    QString label;
    QString units;
};

// Nothing for a parameter code the feed does not carry.
[[nodiscard]] std::optional<MeasurementName> measurementNameOf(const QString& fmiCode);

// The codes the server asks FMI for and the demo stations report, in feed order.
[[nodiscard]] const QStringList& servedMeasurementCodes();

}  // namespace infoserver::upstream
