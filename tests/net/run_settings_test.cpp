// Overrides of the compiled-in settings: good values are taken, malformed ones are reported
// and leave the default.

#include "net/run_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "tests/support/https_test_server.h"

namespace {

struct OverrideCase {
    std::string name;
    std::map<std::string, QString> environment = {};
    QString infoApiUrl = "https://localhost:13011";
    QString routingHost = "localhost";
    int peliasPort = 14000;
    QString tileUrl = "https://tile.openstreetmap.org";
    qsizetype extraCaCertificates = 0;
    std::vector<std::string> problemsMention = {};  // one entry per expected problem
};

std::vector<OverrideCase> cases() {
    const QString ca = HttpsTestServer::caCertificatePath();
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
    const net::RunSettings settings = net::readRunSettings(
        [&](const char* name) -> std::optional<QString> {
            auto found = c.environment.find(name);
            if (found == c.environment.end())
                return std::nullopt;
            return found->second;
        },
        problems, "/nonexistent/localhost-certificate.pem");
    EXPECT_EQ(settings.infoApiUrl, c.infoApiUrl);
    EXPECT_EQ(settings.routingHost, c.routingHost);
    EXPECT_EQ(settings.peliasPort, c.peliasPort);
    EXPECT_EQ(settings.tileUrl, c.tileUrl);
    EXPECT_EQ(settings.extraCaCertificates.size(), c.extraCaCertificates);
    ASSERT_EQ(problems.size(), c.problemsMention.size());
    for (std::size_t i = 0; i < problems.size(); ++i)
        EXPECT_NE(problems[i].find(c.problemsMention[i]), std::string::npos) << problems[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSettingsOverride, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// An installed information server's certificate is trusted when no CA file is named; a named
// one replaces it.
TEST(RunSettings, TrustsTheInstalledServerCertificateUnlessACaFileIsNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString ca = HttpsTestServer::caCertificatePath();
    // Two certificates, so that it is told apart from the one of the named CA file.
    const QString installed = write("localhost-certificate.pem",
                                    read(ca) + read(KELIVISIO_FIXTURES "/tls/localhost.pem"));
    const QString garbage = write("garbage.pem", "not a certificate");
    struct Case {
        const char* name;
        std::optional<QString> extraCaCerts;
        QString serverCertificate;
        qsizetype certificates;
        std::size_t problems;
    };
    for (const Case& c : std::vector<Case>{
             {"InstalledOnly", std::nullopt, installed, 2, 0},
             {"EmptyVariableCountsAsUnset", QString(), installed, 2, 0},
             {"NamedFileWins", ca, installed, 1, 0},
             {"NoServerInstalled", std::nullopt, folder.filePath("missing.pem"), 0, 0},
             {"UnreadableInstalledCertificate", std::nullopt, garbage, 0, 1},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const net::RunSettings settings = net::readRunSettings(
            [&](const char* name) -> std::optional<QString> {
                if (std::string(name) == "KELIVISIO_EXTRA_CA_CERTS")
                    return c.extraCaCerts;
                return std::nullopt;
            },
            problems, c.serverCertificate);
        EXPECT_EQ(settings.extraCaCertificates.size(), c.certificates);
        ASSERT_EQ(problems.size(), c.problems);
        if (!problems.empty()) {
            EXPECT_NE(problems[0].find(garbage.toStdString()), std::string::npos) << problems[0];
        }
    }
}

// The limits of a transfer: positive whole numbers; anything else keeps the default.
TEST(RunSettings, TransferLimitsTakePositiveNumbers) {
    using namespace std::chrono_literals;
    const std::map<std::string, QString> environment = {
        {"KELIVISIO_FEED_DEADLINE", "30"},       {"KELIVISIO_PICTURE_DEADLINE", "0"},
        {"KELIVISIO_MAX_FEED_BYTES", "1000000"}, {"KELIVISIO_MAX_SEARCH_BYTES", "8MB"},
        {"KELIVISIO_MAX_PICTURE_BYTES", "-5"},
    };
    std::vector<std::string> problems;
    const net::RunSettings settings = net::readRunSettings(
        [&](const char* name) -> std::optional<QString> {
            auto found = environment.find(name);
            if (found == environment.end())
                return std::nullopt;
            return found->second;
        },
        problems, "/nonexistent/localhost-certificate.pem");
    EXPECT_EQ(settings.feedDeadline, 30s);
    EXPECT_EQ(settings.pictureDeadline, 120s);
    EXPECT_EQ(settings.maxFeedBytes, 1000000);
    EXPECT_EQ(settings.maxSearchBytes, 8 << 20);
    EXPECT_EQ(settings.maxPictureBytes, 16 << 20);
    const std::vector<std::string> expected = {
        "KELIVISIO_PICTURE_DEADLINE=\"0\" is not a positive number of seconds; using 120 seconds "
        "instead",
        "KELIVISIO_MAX_SEARCH_BYTES=\"8MB\" is not a positive number of bytes; using 8388608 bytes "
        "instead",
        "KELIVISIO_MAX_PICTURE_BYTES=\"-5\" is not a positive number of bytes; using 16777216 "
        "bytes instead",
    };
    EXPECT_EQ(problems, expected);
}

}  // namespace
