#pragma once

// The information port: GET /weather/info/full (the feed),
// GET /weather/info/station/<preset id> (a picture), and GET /tiles/<z>/<x>/<y>.png (placeholder
// map tiles for machines without internet). The feed and each picture are made once per data
// period and then served from memory, with the headers that let clients and proxies cache them.

#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <optional>

#include "infoserver/cached_answer.h"
#include "infoserver/feed_source.h"
#include "infoserver/https_endpoint.h"

class InfoService {
public:
    explicit InfoService(FeedSource& source) : mSource(source) {}

    void handle(const QHttpServerRequest& request, const HttpsEndpoint::Reply& reply);

private:
    // Drops what was made for an earlier period.
    DataPeriod currentPeriod();
    void servePicture(const QString& presetId, const RequestConditions& request,
                      const HttpsEndpoint::Reply& reply);

    FeedSource& mSource;
    QDateTime mPeriodStart;  // of the answers kept below
    std::optional<CachedAnswer> mFeed;
    QHash<QString, CachedAnswer> mPictures;
};
