#pragma once

// The information server's addresses. Computed once, on first use, from the run-time settings
// (KELIVISIO_INFO_API_URL), and never changed.

#include <string>

// Scheme, host and port: "https://localhost:13011" unless overridden.
[[nodiscard]] const std::string& INFO_API_URL();
// The feed that the poller fetches.
[[nodiscard]] const std::string& INFO_API_URL_WEATHER_INFO_FULL();
// Base of the camera preset pictures: + "/" + preset id.
[[nodiscard]] const std::string& INFO_API_URL_WEATHER_INFO_STATION();
