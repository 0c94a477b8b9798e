#pragma once

// Where the routing services live: one host with openrouteservice, openpoiservice and the
// Pelias geocoder, each on a port and under a URL prefix of its own.

#include <string>

// The host of the program's own routing-services server (KELIVISIO_ROUTING_HOST), set once at
// first use.
[[nodiscard]] const std::string& ROUTING_SERVICES_AT_PRIVATE_HOST();

// Answers fixed values; every query first consults the own-service switch, which traces.
class KvorWebSettings final {
public:
    // The own-service switch: always the own server. `flag` only shows in the trace.
    bool get_local_service(bool flag) const;

    [[nodiscard]] std::string get_api_host(bool flag) const;
    [[nodiscard]] std::string get_api_host_access_method(bool flag) const;

    [[nodiscard]] std::string get_ors_endpoint() const;
    [[nodiscard]] std::string get_pelias_endpoint() const;
    [[nodiscard]] std::string get_poi_endpoint() const;

    [[nodiscard]] int get_ors_port() const;
    // KELIVISIO_PELIAS_PORT, 14000 unless overridden.
    [[nodiscard]] int get_pelias_port() const;
    [[nodiscard]] int get_poi_port() const;
};
