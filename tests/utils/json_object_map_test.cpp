// Large objects are indexed, yet behave exactly as nlohmann's ordered_json: member order, the
// place and value of duplicate keys, lookups after erasing and copying.

#include "utils/src/json/json_object_map.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/src/json/json_text.h"

namespace {

// {"k0": 0, "k1": 1, ...} in a scrambled order, with `duplicates` keys given again at the end.
std::string objectText(int members, int duplicates) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        const int key = (i * 7919) % members;
        text += (i ? ", \"k" : "\"k") + std::to_string(key) + "\": " + std::to_string(i);
    }
    for (int i = 0; i < duplicates; ++i)
        text += ", \"k" + std::to_string(i * 3) + "\": \"again " + std::to_string(i) + "\"";
    return text + "}";
}

class JsonObjectMap : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(JsonObjectMap, BehavesAsOrderedJson) {
    const auto [members, duplicates] = GetParam();
    const std::string text = objectText(members, duplicates);
    Json ours = Json::parse(text);
    nlohmann::ordered_json theirs = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(ours.dump(), theirs.dump());
    for (int i = -2; i < members + 2; ++i) {
        const std::string key = "k" + std::to_string(i);
        ASSERT_EQ(ours.contains(key), theirs.contains(key)) << key;
        if (theirs.contains(key)) {
            EXPECT_EQ(ours[key].dump(), theirs[key].dump()) << key;
        }
    }
    EXPECT_EQ(ours.find("missing"), ours.end());

    // Erasing moves the later members; lookups and inserts still find the right ones.
    ours.erase("k1");
    theirs.erase("k1");
    ours["new"] = 1;
    theirs["new"] = 1;
    const Json copy = ours;
    EXPECT_EQ(copy.dump(), theirs.dump());
    for (int i = 0; i < members; ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(copy.contains(key), theirs.contains(key)) << key;
        if (theirs.contains(key)) {
            EXPECT_EQ(copy.at(key).dump(), theirs.at(key).dump()) << key;
        }
    }
    EXPECT_EQ(copy.at("new"), 1);
    EXPECT_THROW((void)copy.at("k1"), nlohmann::json::out_of_range);
}

// A member value that counts its copies.
struct Counted {
    static inline int copies = 0;
    int value = 0;
    Counted() = default;
    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
};

// A parsed feed grows its objects member by member: growing must move the values, which may be
// whole subtrees, never copy them.
TEST_P(JsonObjectMap, GrowsWithoutCopyingValues) {
    const int members = GetParam().first;
    IndexedOrderedMap<std::string, Counted> map;
    Counted::copies = 0;
    for (int i = 0; i < members; ++i) {
        map.emplace("k" + std::to_string(i), Counted(i));
        map["again"] = Counted(-i);
    }
    EXPECT_EQ(Counted::copies, 0);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(members) + 1);
    for (int i = 0; i < members; ++i)
        EXPECT_EQ(map.at("k" + std::to_string(i)).value, i);
    EXPECT_EQ(map.at("again").value, 1 - members);
    EXPECT_EQ(std::next(map.begin())->first, "again");
}

INSTANTIATE_TEST_SUITE_P(Sizes, JsonObjectMap,
                         testing::Values(std::pair{3, 1}, std::pair{15, 2}, std::pair{16, 0},
                                         std::pair{17, 5}, std::pair{1000, 40}));

}  // namespace
