// Overrides of the transfer settings: good values are taken, malformed ones are reported and
// leave the default.

#include "net/run_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "tests/support/https_test_server.h"

namespace {

// An installed information server's certificate is trusted when no CA file is named; a named
// one replaces it.
TEST(RunSettings, TrustsTheInstalledServerCertificateUnlessACaFileIsNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes the bytes into the temporary folder and returns the file's full path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // An unreadable file reads as empty bytes.
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString ca = HttpsTestServer::caCertificatePath();
    // Two certificates, so that it is told apart from the one of the named CA file.
    const QString installed = write("localhost-certificate.pem",
                                    read(ca) + read(KELIVISIO_FIXTURES "/tls/localhost.pem"));
    // A file that exists but holds no certificate.
    const QString garbage = write("garbage.pem", "not a certificate");
    struct Case {
        const char* name;
        std::optional<QString> extraCaCerts;
        QString serverCertificate;
        qsizetype certificates;
        std::size_t problems;
    };
    // The installed file holds two certificates, and the named CA file holds one. An unset or
    // empty variable leaves the installed pair. A named file replaces them. A missing installed
    // file gives none and no problem. An unreadable one gives none and one problem.
    for (const Case& c : std::vector<Case>{
             {"InstalledOnly", std::nullopt, installed, 2, 0},
             {"EmptyVariableCountsAsUnset", QString(), installed, 2, 0},
             {"NamedFileWins", ca, installed, 1, 0},
             {"NoServerInstalled", std::nullopt, folder.filePath("missing.pem"), 0, 0},
             {"UnreadableInstalledCertificate", std::nullopt, garbage, 0, 1},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        // The environment comes in as a lookup function, so the cases need no real environment
        // variables; problems are added to the given vector.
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
            // The report names the file it could not read.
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
    // 30 is taken as is. "0", "8MB" and "-5" are rejected and leave their defaults of 120 s, 8 <<
    // 20 = 8388608 bytes and 16 << 20 = 16777216 bytes, as the messages state.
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
    // Comparing whole vectors also fixes the wording and order of the reports; the accepted values
    // produce none.
    EXPECT_EQ(problems, expected);
}

}  // namespace
