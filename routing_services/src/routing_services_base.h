#pragma once

// The client of the routing-services host. Only Pelias autocomplete is asked; the other
// services' prefixes and ports are only traced.

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_get.h"
#include "routing_services/kvor_web_settings.h"

// One service of the host: scheme, host name and port.
class ServiceServer final {
public:
    // Gets the whole answer, whatever its status code.
    using Callback = std::function<void(const net::TextAnswer&)>;

    ServiceServer(std::string accessMethod, std::string host, int port);

    // accessMethod + "://" + host + ":" + port
    [[nodiscard]] std::string getServiceBaseURI() const;

    // GET of the base URI + `path` (path and query, already percent-encoded). Returns at once;
    // `callback` gets the answer later. A request that fails, or a callback that throws, is an
    // "Error: " trace line. Answers still under way when this object goes are dropped.
    void fetch_path_with_get(const std::string& path, const net::Headers& headers,
                             Callback callback) const;

    const std::string accessMethod;
    const std::string host;
    const int port;

private:
    std::unique_ptr<QObject> mContext = std::make_unique<QObject>();
};

class TheRoutingServices final {
public:
    TheRoutingServices();

    // Fills the prefixes and ports from the web settings and traces them.
    void update_prefixes();

    // How many suggestions one request asks for.
    static constexpr int kAutocompleteSize = 40;

    // Asks Pelias for suggestions for `text` (any text, also empty). Returns at once.
    void get_autocomplete(std::string_view text, ServiceServer::Callback callback) const;

    KvorWebSettings webSettings;
    std::string postfixOfOpenRouteServiceAPI;
    std::string postfixOfPeliasAPI;
    std::string postfixOfOpenPOIAPI;
    int portOfOpenRouteServiceAPI = 0;
    int portOfPeliasAPI = 0;
    int portOfOpenPOIAPI = 0;
    std::unique_ptr<const ServiceServer> peliasserver;
};
