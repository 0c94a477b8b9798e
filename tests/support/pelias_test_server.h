#pragma once

// A real HTTPS server on loopback that plays Pelias for the routing client of the test process.

#include "tests/support/https_test_server.h"

// The process's Pelias server, started on the first call with `handler` and the client's Pelias
// port pointed at it. The port is a setting read once a run, so the server stays for the rest of
// it (owned by the application object) and all tests of a program share it; later calls return
// it as it is. Fails the calling test when the setting was read before the server was up.
HttpsTestServer& peliasTestServer(HttpsTestServer::Handler handler);
