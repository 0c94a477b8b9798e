// The addresses of the live data's upstreams: the road weather service under the road host's own
// path, a picture's preset id as one path segment.

#include <gtest/gtest.h>

#include <QUrl>
#include <vector>

#include "infoserver/upstream/live_endpoints.h"

using namespace infoserver::upstream;

namespace {

// The host's own path is kept and joined to api and path with exactly one slash, whatever slashes
// either side brings. The host's query, "?x=1", is not carried over.
TEST(LiveEndpoints, RoadWeatherIsUnderTheHostsOwnPath) {
    struct Case {
        const char* host;
        const char* api;
        const char* path;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"https://tie.digitraffic.fi", "api/weather/v2", "stations",
              "https://tie.digitraffic.fi/api/weather/v2/stations"},
             {"https://tie.digitraffic.fi/", "/api/weather/v2/", "stations/data",
              "https://tie.digitraffic.fi/api/weather/v2/stations/data"},
             {"https://mirror:8443/digitraffic?x=1", "api/weather/v3", "sensors",
              "https://mirror:8443/digitraffic/api/weather/v3/sensors"},
         }) {
        SCOPED_TRACE(c.expected);
        // Compared in FullyEncoded form, the text that is actually sent.
        EXPECT_EQ(roadWeatherUrl(QUrl(c.host), c.api, c.path).toString(QUrl::FullyEncoded),
                  c.expected);
    }
}

// The id goes into one path segment with ".jpg" appended. '/', '?', '=', '#' and '%' are
// percent-encoded, so "../wfs?x=1#y" stays inside the base path and adds neither query nor
// fragment. Non-ASCII text is sent as UTF-8, so ä becomes %C3%A4. A trailing slash on the base
// gives no doubled slash.
TEST(LiveEndpoints, PresetIdIsOnePercentEncodedSegment) {
    struct Case {
        const char* base;
        QString id;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"https://weathercam.digitraffic.fi", "C0150201",
              "https://weathercam.digitraffic.fi/C0150201.jpg"},
             {"https://weathercam.digitraffic.fi/", "C0150201",
              "https://weathercam.digitraffic.fi/C0150201.jpg"},
             {"https://h:8443/pictures", "../wfs?x=1#y",
              "https://h:8443/pictures/..%2Fwfs%3Fx%3D1%23y.jpg"},
             {"https://h/p", QStringLiteral("ä b%"), "https://h/p/%C3%A4%20b%25.jpg"},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(pictureUrl(QUrl(c.base), c.id).toString(QUrl::FullyEncoded), c.expected);
    }
}

}  // namespace
