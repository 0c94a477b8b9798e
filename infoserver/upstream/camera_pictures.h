#pragma once

// The camera pictures of the live data: fetched from Digitraffic when asked for, one fetch for
// everyone who asks meanwhile, and kept 10 minutes, about as often as the cameras take a new one.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <vector>

#include "infoserver/upstream/picture_answer.h"
#include "infoserver/upstream/upstream_source.h"

namespace infoserver::upstream {

class CameraPictures {
public:
    // A picture is at `base` + "/" + the percent-encoded preset id + ".jpg".
    CameraPictures(QUrl base, QNetworkAccessManager& network, UpstreamShared& shared);
    Q_DISABLE_COPY_MOVE(CameraPictures)

    void setLimits(const UpstreamLimits& limits) { mLimits = limits; }
    // Answers with the preset's picture, kept or fetched now.
    void picture(const QString& presetId, PictureReply reply);
    // Forgets the pictures of presets not in `presetIds`, and those too old.
    void keepOnly(const QSet<QString>& presetIds);

private:
    struct Kept {
        QByteArray jpeg;
        QDateTime fetchedUtc;
    };

    void finish(const QString& presetId, const UpstreamAnswer& answer);

    QUrl mBase;
    QNetworkAccessManager& mNetwork;
    UpstreamShared& mShared;
    UpstreamLimits mLimits{20 * 1024 * 1024, std::chrono::seconds(30), std::chrono::seconds(30)};
    QHash<QString, Kept> mPictures;
    QHash<QString, std::vector<PictureReply>> mWaiting;
};

}  // namespace infoserver::upstream
