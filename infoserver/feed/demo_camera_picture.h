#pragma once

// A road camera picture drawn on the fly: sky for the time of day, the road, the station's
// name, the preset id and the time. Needs a QGuiApplication (fonts); offscreen is enough.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace infoserver::feed {

// A JPEG of the preset's view at `when`.
[[nodiscard]] QByteArray drawDemoCameraPicture(const QString& presetId, const QString& stationName,
                                               const QDateTime& when);

}  // namespace infoserver::feed
