// One request to the information server, as bytes on a connection: Qt's HTTP parser, the
// endpoint (method, path, query) and the information or place-search port's answer, with the
// demo data. The server's TLS layer is left out (it is Qt's); the ports listen in plain HTTP.
// Input: one byte choosing the port (even: information, odd: place search), then the request.

#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "infoserver/feed/demo_feed.h"
#include "infoserver/http/https_endpoint.h"
#include "infoserver/services/info_service.h"
#include "infoserver/services/pelias_service.h"

using namespace infoserver::feed;
using namespace infoserver::http;
using namespace infoserver::services;

namespace {

struct Server {
    DemoFeed feed{KELIVISIO_INFOSERVER_DATA};
    InfoService info{feed};
    std::unique_ptr<PeliasService> pelias;
    HttpsEndpoint infoEndpoint{
        "info", [this](const QHttpServerRequest& request, const HttpsEndpoint::Reply& reply) {
            info.handle(request, reply);
        }};
    HttpsEndpoint peliasEndpoint{
        "pelias", [this](const QHttpServerRequest& request, const HttpsEndpoint::Reply& reply) {
            pelias->handle(request, reply);
        }};
    quint16 infoPort = 0;
    quint16 peliasPort = 0;
};

Server* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietFuzzing();
    startQtApplication();
    // The server's log of every answer would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    server = new Server;  // kept for the whole run
    QFile places(KELIVISIO_INFOSERVER_DATA "/fi-places.json");
    if (!places.open(QIODevice::ReadOnly))
        std::abort();
    server->pelias = std::make_unique<PeliasService>(PlaceSearch::fromJson(places.readAll()));
    server->infoPort = server->infoEndpoint.listen(QHostAddress::LocalHost, 0);
    server->peliasPort = server->peliasEndpoint.listen(QHostAddress::LocalHost, 0);
    if (server->infoPort == 0 || server->peliasPort == 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const quint16 port = data[0] % 2 == 0 ? server->infoPort : server->peliasPort;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        std::abort();
    client.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    client.flush();
    // The request ends here: the server answers what it has and closes.
    ::shutdown(static_cast<int>(client.socketDescriptor()), SHUT_WR);
    const QDeadlineTimer guard(10000);
    while (client.state() != QAbstractSocket::UnconnectedState && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        (void)client.readAll();
    }
    if (client.state() != QAbstractSocket::UnconnectedState)
        std::abort();  // the server holds a finished request's connection open
    return 0;
}
