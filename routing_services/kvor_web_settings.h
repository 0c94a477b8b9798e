#pragma once

// Where the routing services live: one host with openrouteservice, openpoiservice and the
// Pelias geocoder, each on a port and under a URL prefix of its own.

#include <QString>
#include <string>
#include <vector>

#include "net/environment_overrides.h"

// Where the program's own routing-services server is: compiled-in defaults that an installation
// or a test overrides through the environment variables of the same names.
struct RoutingAddress {
    QString host;        // KELIVISIO_ROUTING_HOST
    int peliasPort = 0;  // KELIVISIO_PELIAS_PORT
};

// The defaults with the overrides that `lookup` gives; a malformed value adds a message to
// `problems` and leaves the default.
[[nodiscard]] RoutingAddress readRoutingAddress(const net::EnvironmentLookup& lookup,
                                                std::vector<std::string>& problems);
// Read from the environment on first use; problems go to standard error.
[[nodiscard]] const RoutingAddress& routingAddress();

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
