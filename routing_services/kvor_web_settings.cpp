/*
 * Reads the routing host and the Pelias port from compiled-in defaults, overridden by
 * KELIVISIO_ROUTING_HOST and KELIVISIO_PELIAS_PORT, and caches them on first use. It also answers
 * the KvorWebSettings queries. Each query runs get_local_service for its trace before it returns a
 * fixed or cached value.
 */
#include "routing_services/kvor_web_settings.h"

#include "kvorlog/src/kvorlog_base.h"

RoutingAddress readRoutingAddress(const net::EnvironmentLookup& lookup,
                                  std::vector<std::string>& problems) {
    RoutingAddress address{KELIVISIO_DEFAULT_ROUTING_HOST, KELIVISIO_DEFAULT_PELIAS_PORT};
    net::EnvironmentOverrides overrides(lookup, problems);
    // The host is checked by net::hostName and the port by net::portNumber; a rejected value keeps
    // the default.
    overrides.takeText("KELIVISIO_ROUTING_HOST", address.host, net::hostName, "a host name");
    overrides.take("KELIVISIO_PELIAS_PORT", address.peliasPort, net::portNumber,
                   "a port number from 1 to 65535", [](int port) { return std::to_string(port); });
    return address;
}

const RoutingAddress& routingAddress() {
    static const RoutingAddress address = net::fromProcessEnvironment(readRoutingAddress);
    return address;
}

const std::string& ROUTING_SERVICES_AT_PRIVATE_HOST() {
    // Converted once; since routingAddress is cached too, every call returns the same reference
    // and host.
    static const std::string host = routingAddress().host.toStdString();
    return host;
}

// Returns true whatever flag is, and writes the three trace lines on every call, so each getter
// below writes them as well.
bool KvorWebSettings::get_local_service(bool flag) const {
    traceMe(std::string("In: ") + (flag ? "true" : "false"));
    traceMe("Set as: true");
    traceMe("Use OWN Service: true");
    return true;
}

std::string KvorWebSettings::get_api_host(bool flag) const {
    get_local_service(flag);
    return ROUTING_SERVICES_AT_PRIVATE_HOST();
}

std::string KvorWebSettings::get_api_host_access_method(bool flag) const {
    get_local_service(flag);
    return "https";
}

std::string KvorWebSettings::get_ors_endpoint() const {
    get_local_service(true);
    return "/ors";
}

std::string KvorWebSettings::get_pelias_endpoint() const {
    get_local_service(true);
    return "/v1";
}

std::string KvorWebSettings::get_poi_endpoint() const {
    get_local_service(true);
    return "/pois";
}

// The ors and poi ports are fixed here; only the Pelias port follows the environment.
int KvorWebSettings::get_ors_port() const {
    get_local_service(true);
    return 18082;
}

int KvorWebSettings::get_pelias_port() const {
    get_local_service(true);
    return routingAddress().peliasPort;
}

int KvorWebSettings::get_poi_port() const {
    get_local_service(true);
    return 15500;
}
