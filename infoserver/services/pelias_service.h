#pragma once

// The place-search port: GET /v1/autocomplete?text=&size=&boundary.country=FI answered in
// Pelias's GeoJSON form from the place list.

#include <QHttpServerRequest>

#include "infoserver/http/https_endpoint.h"
#include "infoserver/services/place_search.h"

namespace infoserver::services {

class PeliasService {
public:
    explicit PeliasService(PlaceSearch places) : mPlaces(std::move(places)) {}

    void handle(const QHttpServerRequest& request, const http::HttpsEndpoint::Reply& reply) const;

    // The answer to one autocomplete query, as a pure function of its query items.
    [[nodiscard]] http::HttpAnswer autocomplete(const QUrlQuery& query) const;

private:
    PlaceSearch mPlaces;
};

}  // namespace infoserver::services
