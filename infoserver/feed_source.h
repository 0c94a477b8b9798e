#pragma once

// Where the information port gets its data: the whole feed, and the picture of one preset.

#include <QString>
#include <nlohmann/json.hpp>

#include "infoserver/https_endpoint.h"

class FeedSource {
public:
    virtual ~FeedSource() = default;

    // {"stations": {...}, "cameras": [...]} as served now.
    [[nodiscard]] virtual nlohmann::ordered_json feed() = 0;

    // Answers with the preset's JPEG, or 404 for an id that is not in the feed.
    virtual void picture(const QString& presetId, HttpsEndpoint::Reply reply) = 0;
};
