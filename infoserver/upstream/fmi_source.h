#pragma once

// FMI's weather observations of the last hour in Finland, fetched from its WFS on each refresh;
// the last good stations are kept when a fetch fails.

#include <QUrl>
#include <vector>

#include "infoserver/upstream/station_readings.h"
#include "infoserver/upstream/upstream_source.h"

namespace infoserver::upstream {

class FmiSource final : public UpstreamSource {
public:
    FmiSource(QUrl wfs, QNetworkAccessManager& network, UpstreamShared& shared);

    void refresh();
    [[nodiscard]] const std::vector<StationReadings>& stations() const { return mStations; }

private:
    [[nodiscard]] QUrl queryUrl() const;
    void apply(const UpstreamAnswer& answer);

    QUrl mWfs;
    std::vector<StationReadings> mStations;
};

}  // namespace infoserver::upstream
