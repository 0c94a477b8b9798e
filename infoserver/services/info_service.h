#pragma once

// The information port: GET /weather/info/full (the feed),
// GET /weather/info/station/<preset id> (a picture), and GET /tiles/<z>/<x>/<y>.png (placeholder
// map tiles for machines without internet). The feed and each picture are made once per data
// period and then served from memory, with the headers that let clients and proxies cache them.

#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <optional>

#include "infoserver/feed/feed_source.h"
#include "infoserver/http/cached_answer.h"
#include "infoserver/http/https_endpoint.h"

namespace infoserver::services {

class InfoService {
public:
    explicit InfoService(feed::FeedSource& source) : mSource(source) {}

    void handle(const QHttpServerRequest& request, const http::HttpsEndpoint::Reply& reply);

private:
    // Drops what was made for an earlier period.
    feed::DataPeriod currentPeriod();
    void servePicture(const QString& presetId, const http::RequestConditions& request,
                      const http::HttpsEndpoint::Reply& reply);

    feed::FeedSource& mSource;
    QDateTime mPeriodStart;  // of the answers kept below
    std::optional<http::CachedAnswer> mFeed;
    QHash<QString, http::CachedAnswer> mPictures;
};

}  // namespace infoserver::services
