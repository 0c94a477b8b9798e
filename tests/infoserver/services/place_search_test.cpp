// The place search: names that begin with the text before names that contain it, case and
// accents ignored, never more than asked for.

#include <gtest/gtest.h>

#include <QFile>

#include "infoserver/services/place_search.h"
#include "infoserver/services/text_fold.h"

using namespace infoserver::services;

namespace {

// The helper reduces results to their names, so a failed comparison prints readable lists.
std::vector<std::string> names(const std::vector<Place>& places) {
    std::vector<std::string> list;
    for (const Place& place : places)
        list.push_back(place.name.toStdString());
    return list;
}

// Of the nine entries, the test expects six to load. An empty region is accepted. The empty name,
// the text latitude and the bare number 42 are left out.
const QByteArray kPlaces = R"([
  {"name": "Lahti", "region": "Päijät-Häme", "lat": 60.98, "lon": 25.66},
  {"name": "Ähtäri", "region": "South Ostrobothnia", "lat": 62.55, "lon": 24.07},
  {"name": "Jyväskylä", "region": "Central Finland", "lat": 62.24, "lon": 25.72},
  {"name": "Pieksämäki", "region": "South Savo", "lat": 62.3, "lon": 27.13},
  {"name": "Hämeenlinna", "region": "Kanta-Häme", "lat": 61.0, "lon": 24.46},
  {"name": "Ahtari bis", "region": "", "lat": 62.0, "lon": 24.0},
  {"name": "", "lat": 61.0, "lon": 24.0},
  {"name": "No position", "lat": "61", "lon": 24.0},
  42
])";

TEST(PlaceSearch, PrefixMatchesComeBeforeInsideMatches) {
    const PlaceSearch search = PlaceSearch::fromJson(kPlaces);
    EXPECT_EQ(search.count(), 6u);
    struct Case {
        const char* text;
        int size;
        std::vector<std::string> expected;
    };
    // For "aht", Ähtäri and "Ahtari bis" both fold to a prefix match and keep their list order,
    // and Lahti matches only inside, so it comes after them. "ma" finds only Pieksämäki, since
    // Hämeenlinna folds to "hameenlinna". " jyväs " shows that surrounding spaces are trimmed. A
    // size of 0 gives nothing.
    for (const Case& c : std::vector<Case>{
             {"aht", 10, {"Ähtäri", "Ahtari bis", "Lahti"}},
             {"AHT", 10, {"Ähtäri", "Ahtari bis", "Lahti"}},
             {"ähtä", 10, {"Ähtäri", "Ahtari bis"}},
             {"aht", 2, {"Ähtäri", "Ahtari bis"}},
             {"aht", 1, {"Ähtäri"}},
             {"jyvas", 10, {"Jyväskylä"}},
             {" jyväs ", 10, {"Jyväskylä"}},
             {"ma", 10, {"Pieksämäki"}},
             {"a", 10, {"Ähtäri", "Ahtari bis", "Lahti", "Jyväskylä", "Pieksämäki", "Hämeenlinna"}},
             {"a", 3, {"Ähtäri", "Ahtari bis", "Lahti"}},
             {"", 10, {}},
             {"   ", 10, {}},
             {"aht", 0, {}},
             {"xyz", 10, {}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(names(search.find(QString::fromUtf8(c.text), c.size)), c.expected);
    }
}

TEST(PlaceSearch, RejectsAListThatIsNotAnArray) {
    // Empty text, an object, text that is not JSON and a bare string must all throw
    // std::runtime_error rather than give an empty search.
    for (const char* text : {"", "{}", "not json", "\"Helsinki\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)PlaceSearch::fromJson(QByteArray(text)), std::runtime_error);
    }
}

TEST(PlaceSearch, RealPlaceListLoadsWhole) {
    QFile file(KELIVISIO_INFOSERVER_DATA "/fi-places.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PlaceSearch search = PlaceSearch::fromJson(file.readAll());
    // Every one of the 885 entries of the shipped list must pass the same checks the small list
    // exercises.
    EXPECT_EQ(search.count(), 885u);
    EXPECT_EQ(names(search.find(u"helsinki", 40)).front(), "Helsinki");
}

TEST(TextFold, DropsAccentsAndCase) {
    // Folding lowercases the text and maps å, ä and ö to a, a and o. Spaces are kept.
    EXPECT_EQ(foldForSearch(u"Jyväskylä"), "jyvaskyla");
    EXPECT_EQ(foldForSearch(u"ÅLAND Öja"), "aland oja");
    EXPECT_EQ(foldForSearch(u""), "");
}

}  // namespace
