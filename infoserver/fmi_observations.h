#pragma once

// FMI's WFS answer of the stored query fmi::observations::weather::multipointcoverage turned
// into the feed's station document: the latest value of each parameter at each station.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

struct FmiConversion {
    nlohmann::ordered_json stations = nlohmann::ordered_json::object();
    QStringList dropped;  // stations left out, with the reason
    QString error;        // set when the answer is unusable as a whole
};

[[nodiscard]] FmiConversion stationsFromFmiWfs(QByteArrayView xml);
