// The place-search port over real HTTPS: Pelias-shaped answers, best matches first, and 4xx
// (never a crash) for queries it cannot serve.

#include <gtest/gtest.h>

#include <QUrlQuery>
#include "utils/src/json/json_text.h"

#include "infoserver/feed/demo_feed.h"
#include "infoserver/services/text_fold.h"
#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::feed;
using namespace infoserver::services;

namespace {

// One autocomplete request and what its answer must satisfy. Cases that expect 400 still check the
// JSON body.
struct AutocompleteCase {
    std::string name;
    QString text;  // sent percent-encoded as the application does
    QString size;  // empty: left out
    int status;
    int maxFeatures;                      // the answer has at most this many
    std::vector<std::string> firstNames;  // the answer begins with these names, in order
};

// gtest calls this overload to print a parameter, so failure messages show the case name instead
// of the raw bytes of the struct.
void PrintTo(const AutocompleteCase& c, std::ostream* os) {
    *os << c.name;
}

// NonLatinText includes &, ?, # and /, which would split the query unless they are
// percent-encoded. DefaultSize leaves size out and expects at most 10 features. The 400 cases
// expect no features.
std::vector<AutocompleteCase> cases() {
    return {
        {"Hel", "hel", "40", 200, 40, {"Helsinki"}},
        {"JyvasFindsJyvaskyla", "jyvas", "40", 200, 40, {"Jyväskylä"}},
        {"AccentsAndCaseIgnored", QStringLiteral("JYVÄS"), "40", 200, 40, {"Jyväskylä"}},
        {"EmptyText", "", "40", 200, 0, {}},
        {"TenThousandCharacters", QString(10000, 'a'), "40", 400, 0, {}},
        {"NonLatinText", QStringLiteral("Хельсинки &?#/"), "40", 200, 0, {}},
        {"SizeLimits", "a", "3", 200, 3, {}},
        {"DefaultSize", "a", "", 200, 10, {}},
        {"SizeNotANumber", "hel", "many", 400, 0, {}},
        {"SizeZero", "hel", "0", 400, 0, {}},
    };
}

class PeliasServiceTest : public testing::TestWithParam<AutocompleteCase> {
protected:
    // One feed and one server serve all the parameterised queries, built once per suite rather
    // than once per case. TearDownTestSuite resets them in the reverse order, so the server goes
    // before the feed it was built from.
    static void SetUpTestSuite() {
        sDemo = std::make_unique<DemoFeed>(testDataFolder());
        sServer = std::make_unique<InProcessServer>(*sDemo);
    }
    static void TearDownTestSuite() {
        sServer.reset();
        sDemo.reset();
    }
    // The members are static inline, so SetUpTestSuite can fill them without definitions outside
    // the class.
    static inline std::unique_ptr<DemoFeed> sDemo;
    static inline std::unique_ptr<InProcessServer> sServer;
};

TEST_P(PeliasServiceTest, AnswersInPeliasForm) {
    const AutocompleteCase& c = GetParam();
    // Only the text is percent-encoded. The size is appended raw, so "many" reaches the server as
    // written.
    QString query = "text=" + QString::fromLatin1(QUrl::toPercentEncoding(c.text));
    if (!c.size.isEmpty())
        query += "&size=" + c.size;
    query += "&boundary.country=FI";
    const Fetched answer = httpsFetch(sServer->peliasUrl("/v1/autocomplete?" + query));
    // Qt reports a network error for 4xx answers, so NoError must hold exactly when the case
    // expects 200.
    ASSERT_EQ(answer.error == QNetworkReply::NoError, c.status == 200) << answer.error;
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");

    // Error answers must also be a FeatureCollection with a features array. Their geocoding errors
    // list must not be empty.
    const Json body = Json::parse(answer.body.toStdString());
    EXPECT_EQ(body["type"], "FeatureCollection");
    ASSERT_TRUE(body["features"].is_array());
    const Json& features = body["features"];
    EXPECT_LE(static_cast<int>(features.size()), c.maxFeatures);
    if (c.status != 200) {
        EXPECT_FALSE(body["geocoding"]["errors"].empty());
    }

    // The needle is folded the same way as the names. For EmptyText the needle is empty and every
    // name would contain it, so only maxFeatures 0 keeps that case strict.
    const QString needle = foldForSearch(c.text);
    bool prefixRun = true;  // prefix matches come first, then matches inside the name
    for (std::size_t i = 0; i < features.size(); ++i) {
        const Json& feature = features[i];
        SCOPED_TRACE(feature.dump());
        ASSERT_EQ(feature["geometry"]["coordinates"].size(), 2u);
        const double lon = feature["geometry"]["coordinates"][0].get<double>();
        const double lat = feature["geometry"]["coordinates"][1].get<double>();
        // Each point must lie inside the fixed box of latitude 59 to 71 and longitude 19 to 32.
        // Coordinates come in longitude, latitude order.
        EXPECT_TRUE(lat > 59 && lat < 71 && lon > 19 && lon < 32);
        const Json& properties = feature["properties"];
        for (const char* key : {"label", "name", "region", "country"})
            EXPECT_TRUE(properties[key].is_string()) << key;
        const QString folded =
            foldForSearch(QString::fromStdString(properties["name"].get<std::string>()));
        EXPECT_TRUE(folded.contains(needle));
        // After the first name that contains the needle without starting with it, any later prefix
        // match fails the test.
        if (!folded.startsWith(needle)) {
            prefixRun = false;
        } else {
            EXPECT_TRUE(prefixRun) << "a prefix match after an inside match";
        }
        if (i < c.firstNames.size()) {
            EXPECT_EQ(properties["name"], c.firstNames[i]);
        }
    }
}

// The generator turns each case name into the test name. That is why the names use only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Queries, PeliasServiceTest, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// This port serves only /v1/autocomplete. Another Pelias endpoint, a longer path and the
// information port's feed path must all be 404.
TEST_F(PeliasServiceTest, OtherPathsAre404) {
    for (const char* path :
         {"/", "/v1/search?text=hel", "/v1/autocomplete/x?text=hel", "/weather/info/full"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(httpsFetch(sServer->peliasUrl(path)).status, 404);
    }
}

}  // namespace
