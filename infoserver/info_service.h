#pragma once

// The information port: GET /weather/info/full (the feed),
// GET /weather/info/station/<preset id> (a picture), and GET /tiles/<z>/<x>/<y>.png (placeholder
// map tiles for machines without internet).

#include <QHttpServerRequest>

#include "infoserver/feed_source.h"
#include "infoserver/https_endpoint.h"

class InfoService {
public:
    explicit InfoService(FeedSource& source) : mSource(source) {}

    void handle(const QHttpServerRequest& request, const HttpsEndpoint::Reply& reply);

private:
    FeedSource& mSource;
};
