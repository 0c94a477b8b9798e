#pragma once

// Keeps a test process from reaching any server it did not start itself: every server address
// of the program points at a loopback port where nothing listens, unless a test sets its own.

// Reserves a free loopback port for the life of the process (bound on 127.0.0.1 and ::1, never
// listening, so a connection is refused at once) and points the information server, the routing
// host with its Pelias port and the tile server at localhost on it. Call at the start of main,
// before any test runs; a test may still set its own addresses afterwards.
void pointServerAddressesAtAClosedPort();

// The reserved port (0 before the call above).
[[nodiscard]] int closedLoopbackPort();
