/*
 * Builds and sends the GET requests that go to the routing-services host. A ServiceServer joins
 * its scheme, host and port into a base URI and appends an already-encoded path and query. It
 * hands the request to net::getText with its own QObject as context, and a failed answer or a
 * throwing callback ends as a trace line. TheRoutingServices reads prefixes and ports from its web
 * settings in update_prefixes, and its constructor calls that before building the one Pelias
 * server. get_autocomplete builds the Pelias query from the current prefix and hands the callback
 * to that server.
 */
#include "routing_services/src/routing_services_base.h"

#include <QUrl>
#include <exception>

#include "kvorlog/src/kvorlog_base.h"
#include "net/run_settings.h"

namespace {

// As JavaScript's encodeURIComponent: UTF-8 bytes, letters, digits and -_.!~*'() kept.
std::string uriComponent(std::string_view text) {
    // QUrl::toPercentEncoding keeps letters, digits and -._~, and the extra set adds !*'() (its ~
    // is already kept). Everything else is encoded from its UTF-8 bytes, so "Main St & 5" becomes
    // "Main%20St%20%26%205" and the text can never split the query at & or =.
    return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), qsizetype(text.size())), "!~*'()")
        .toStdString();
}

}  // namespace

ServiceServer::ServiceServer(std::string accessMethod, std::string host, int port)
    : accessMethod(std::move(accessMethod)), host(std::move(host)), port(port) {}

std::string ServiceServer::getServiceBaseURI() const {
    return accessMethod + "://" + host + ":" + std::to_string(port);
}

void ServiceServer::fetch_path_with_get(const std::string& path, const net::Headers& headers,
                                        Callback callback) const {
    const std::string fullURL = getServiceBaseURI() + path;
    traceMe("Fetching (GET) fullURL: " + fullURL + " .....");
    // StrictMode makes a malformed address invalid instead of being silently corrected, so the
    // check below catches it.
    const QUrl url(QString::fromStdString(fullURL), QUrl::StrictMode);
    if (!url.isValid()) {
        traceMe("Error: not a valid address: " + url.errorString().toStdString());
        // The callback is dropped here without being called, so the caller gets no answer at all.
        return;
    }
    // The callback is moved into the handler so it lives until the answer comes. The body is
    // capped at the run settings' maxSearchBytes, and the request asks for a connection of its
    // own.
    net::getText(url, headers, mContext.get(),
                 [callback = std::move(callback)](const net::TextAnswer& answer) {
                     // When the answer is not ok only its errorText is traced, and the callback
                     // never runs.
                     if (!answer.ok()) {
                         traceMe("Error: " + answer.errorText);
                         return;
                     }
                     // The whole body goes into the trace, up to the byte cap.
                     traceMe("Fetching (GET) got // " + answer.body + " // .....");
                     // Only std::exception and types derived from it are caught, and they are
                     // turned into a trace line so they do not leave the network handler.
                     try {
                         callback(answer);
                     } catch (const std::exception& error) {
                         traceMe(std::string("Error: ") + error.what());
                     }
                 },
                 {.maxBytes = net::runSettings().maxSearchBytes, .ownConnection = true});
}

TheRoutingServices::TheRoutingServices() {
    // Must run first: portOfPeliasAPI is still 0 until it has run, and the server below is built
    // with it.
    update_prefixes();
    // Read with the argument false, whereas update_prefixes reads and traces the values for true;
    // the server is built from these.
    const std::string host = webSettings.get_api_host(false);
    const std::string accessMethod = webSettings.get_api_host_access_method(false);
    // Built once. A later update_prefixes changes portOfPeliasAPI but not this server's const port
    // or host. Only the path prefix read in get_autocomplete follows the new settings.
    peliasserver = std::make_unique<const ServiceServer>(accessMethod, host, portOfPeliasAPI);
    const std::string base = accessMethod + "://" + host;
    traceMe("TheRoutingServices initted:");
    traceMe(" openrouteservice: " + base + ":" + std::to_string(portOfOpenRouteServiceAPI));
    traceMe("   openpoiservice: " + base + ":" + std::to_string(portOfOpenPOIAPI));
    traceMe("           Pelias: " + base + ":" + std::to_string(portOfPeliasAPI));
}

void TheRoutingServices::update_prefixes() {
    // These two are read only for the trace below; nothing stores them.
    const std::string host = webSettings.get_api_host(true);
    const std::string accessMethod = webSettings.get_api_host_access_method(true);
    postfixOfOpenRouteServiceAPI = webSettings.get_ors_endpoint();
    postfixOfPeliasAPI = webSettings.get_pelias_endpoint();
    postfixOfOpenPOIAPI = webSettings.get_poi_endpoint();
    portOfOpenRouteServiceAPI = webSettings.get_ors_port();
    portOfPeliasAPI = webSettings.get_pelias_port();
    portOfOpenPOIAPI = webSettings.get_poi_port();

    traceMe("Update semistatic info: ");
    traceMe("  - API Host ---------------------------- ");
    traceMe("    API access: " + accessMethod);
    traceMe("    API Host  : " + host);
    traceMe("  - URL prefixes ---------------------------- ");
    traceMe("         ORS: " + postfixOfOpenRouteServiceAPI);
    traceMe("         POI: " + postfixOfOpenPOIAPI);
    traceMe("      Pelias: " + postfixOfPeliasAPI);
    traceMe("  ---- ports --------------------------- ");
    traceMe("         ORS: " + std::to_string(portOfOpenRouteServiceAPI));
    traceMe("         POI: " + std::to_string(portOfOpenPOIAPI));
    traceMe("      Pelias: " + std::to_string(portOfPeliasAPI));
}

void TheRoutingServices::get_autocomplete(std::string_view text,
                                          ServiceServer::Callback callback) const {
    // With a prefix "/pelias/v1" this gives
    // "/pelias/v1/autocomplete?text=...&size=40&boundary.country=FI".
    const std::string path = postfixOfPeliasAPI + "/autocomplete";
    // Empty text gives "text=", which is still sent.
    const std::string query = "text=" + uriComponent(text) +
                              "&size=" + std::to_string(kAutocompleteSize) + "&boundary.country=FI";
    const std::string pathAndQuery = path + "?" + query;
    traceMe("Pelias full url: http://" + peliasserver->host + ":" +
            std::to_string(peliasserver->port) + pathAndQuery);
    // No extra headers are sent.
    peliasserver->fetch_path_with_get(pathAndQuery, {}, std::move(callback));
}
