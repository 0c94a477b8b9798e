#pragma once

// The application as a process, offscreen, pointed at an information server and a place
// search: it must show a marker for every station and camera station of the feed.

#include <QString>

// Starts the application on `infoUrl` (with its tiles) and the place search on localhost at
// `peliasPort`, waits for the markers of its first poll, and stops it; failures are reported
// through GoogleTest.
void expectApplicationShowsMarkers(const QString& infoUrl, quint16 peliasPort, int markers);
