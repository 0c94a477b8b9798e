/*
 * Makes one Pelias test server per process, owned by the application object, and points the Pelias
 * port setting at its port.
 */
#include "tests/support/pelias_test_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "routing_services/kvor_web_settings.h"

HttpsTestServer& peliasTestServer(HttpsTestServer::Handler handler) {
    static HttpsTestServer* server = nullptr;
    if (server)
        return *server;
    server = new HttpsTestServer(std::move(handler), QCoreApplication::instance());
    qputenv("KELIVISIO_PELIAS_PORT", QByteArray::number(server->port()));
    // The settings read the port only once, so this fails when they were read before the variable
    // was set.
    EXPECT_EQ(routingAddress().peliasPort, server->port())
        << "the settings were read before the test server was up";
    return *server;
}
