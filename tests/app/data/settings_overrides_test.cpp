// Overrides of the compiled-in addresses and transfer settings: good values are taken,
// malformed ones are reported and leave the default.

#include <gtest/gtest.h>

#include <map>

#include "app/data/settings.h"
#include "net/run_settings.h"
#include "routing_services/kvor_web_settings.h"
#include "tests/support/https_test_server.h"

namespace {

// The defaults are the values expected when nothing valid overrides them, so each case lists only
// what differs from them.
struct OverrideCase {
    std::string name;
    // Names missing from the map count as unset.
    std::map<std::string, QString> environment = {};
    QString infoApiUrl = "https://localhost:13011";
    QString routingHost = "localhost";
    int peliasPort = 14000;
    QString tileUrl = "https://tile.openstreetmap.org";
    qsizetype extraCaCertificates = 0;
    std::vector<std::string> problemsMention = {};  // one entry per expected problem
};

std::vector<OverrideCase> cases() {
    // The test server's CA file holds the certificate that the AllSet case expects to be counted
    // once.
    const QString ca = HttpsTestServer::caCertificatePath();
    // Problems are matched by position, so a case with one bad variable expects exactly one
    // problem. EmptyValuesCountAsUnset expects no problem for empty values. AllSet shows that
    // trailing slashes are dropped from both URLs. The info server must be https with only host
    // and port, and a port must lie from 1 to 65535. OneBadOneGood shows that a bad port still
    // lets a good host through.
    return {
        {.name = "NothingSet"},
        {.name = "EmptyValuesCountAsUnset",
         .environment = {{"KELIVISIO_INFO_API_URL", ""}, {"KELIVISIO_PELIAS_PORT", ""}}},
        {.name = "AllSet",
         .environment = {{"KELIVISIO_INFO_API_URL", "https://info.example.fi:8443/"},
                         {"KELIVISIO_ROUTING_HOST", "routing.example.fi"},
                         {"KELIVISIO_PELIAS_PORT", "4000"},
                         {"KELIVISIO_TILE_URL", "https://tiles.example.fi/osm/"},
                         {"KELIVISIO_EXTRA_CA_CERTS", ca}},
         .infoApiUrl = "https://info.example.fi:8443",
         .routingHost = "routing.example.fi",
         .peliasPort = 4000,
         .tileUrl = "https://tiles.example.fi/osm",
         .extraCaCertificates = 1},
        {.name = "PlainHttpInfoServer",
         .environment = {{"KELIVISIO_INFO_API_URL", "http://info.example.fi:13011"}},
         .problemsMention = {"KELIVISIO_INFO_API_URL=\"http://info.example.fi:13011\""}},
        {.name = "InfoServerWithPath",
         .environment = {{"KELIVISIO_INFO_API_URL", "https://info.example.fi/weather"}},
         .problemsMention = {"https://host:port"}},
        {.name = "InfoServerNotAnAddress",
         .environment = {{"KELIVISIO_INFO_API_URL", "localhost:13011"}},
         .problemsMention = {"using https://localhost:13011 instead"}},
        {.name = "HostWithBlank",
         .environment = {{"KELIVISIO_ROUTING_HOST", "routing host"}},
         .problemsMention = {"KELIVISIO_ROUTING_HOST"}},
        {.name = "HostWithPort",
         .environment = {{"KELIVISIO_ROUTING_HOST", "routing:14000"}},
         .problemsMention = {"a host name"}},
        {.name = "PortNotANumber",
         .environment = {{"KELIVISIO_PELIAS_PORT", "14k"}},
         .problemsMention = {"using 14000 instead"}},
        {.name = "PortZero",
         .environment = {{"KELIVISIO_PELIAS_PORT", "0"}},
         .problemsMention = {"from 1 to 65535"}},
        {.name = "PortTooLarge",
         .environment = {{"KELIVISIO_PELIAS_PORT", "65536"}},
         .problemsMention = {"KELIVISIO_PELIAS_PORT"}},
        {.name = "TileServerWithQuery",
         .environment = {{"KELIVISIO_TILE_URL", "https://tiles.example.fi/?key=1"}},
         .problemsMention = {"KELIVISIO_TILE_URL"}},
        {.name = "MissingCaFile",
         .environment = {{"KELIVISIO_EXTRA_CA_CERTS", "/nonexistent/ca.pem"}},
         .problemsMention = {"a readable PEM file"}},
        {.name = "CaFileWithoutCertificate",
         .environment = {{"KELIVISIO_EXTRA_CA_CERTS",
                          QString(KELIVISIO_FIXTURES) + "/feed-sample.json"}},
         .problemsMention = {"KELIVISIO_EXTRA_CA_CERTS"}},
        {.name = "OneBadOneGood",
         .environment = {{"KELIVISIO_PELIAS_PORT", "-1"}, {"KELIVISIO_ROUTING_HOST", "10.0.0.7"}},
         .routingHost = "10.0.0.7",
         .problemsMention = {"KELIVISIO_PELIAS_PORT=\"-1\""}},
    };
}

class RunSettingsOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(RunSettingsOverride, TakesGoodValuesAndReportsBadOnes) {
    const OverrideCase& c = GetParam();
    std::vector<std::string> problems;
    // An empty value is returned as is, so treating it as unset is up to the readers, not to this
    // lookup.
    const net::EnvironmentLookup lookup = [&](const char* name) -> std::optional<QString> {
        auto found = c.environment.find(name);
        if (found == c.environment.end())
            return std::nullopt;
        return found->second;
    };
    // All three readers append to one vector in call order (addresses, routing, run settings),
    // which is the order problemsMention must follow.
    const ServerAddresses addresses = readServerAddresses(lookup, problems);
    const RoutingAddress routing = readRoutingAddress(lookup, problems);
    const net::RunSettings settings =
        net::readRunSettings(lookup, problems, "/nonexistent/localhost-certificate.pem");
    EXPECT_EQ(addresses.infoApiUrl, c.infoApiUrl);
    EXPECT_EQ(routing.host, c.routingHost);
    EXPECT_EQ(routing.peliasPort, c.peliasPort);
    EXPECT_EQ(addresses.tileUrl, c.tileUrl);
    EXPECT_EQ(settings.extraCaCertificates.size(), c.extraCaCertificates);
    // The assert stops the loop below from indexing past either vector.
    ASSERT_EQ(problems.size(), c.problemsMention.size());
    for (std::size_t i = 0; i < problems.size(); ++i)
        EXPECT_NE(problems[i].find(c.problemsMention[i]), std::string::npos) << problems[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSettingsOverride, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
