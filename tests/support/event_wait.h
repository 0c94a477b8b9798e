#pragma once

// Running the event loop in tests until something has happened. The guard only keeps a broken
// test from hanging; it is no assertion about speed.

#include <chrono>
#include <functional>

// Processes events until `done` answers true; false when the guard ran out first.
[[nodiscard]] bool runEventsUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds guard = std::chrono::seconds(60));

// Lets the client trust the test server's CA. Call before the first network request.
void trustTestCa();
