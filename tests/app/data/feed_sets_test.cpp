// Applying an answer to the station and camera sets: member by member, a faulty member keeping
// its set (the map screen) or ending the applying (the feed check).

#include "app/data/feed_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/feed_answer.h"
#include "tests/support/trace_capture.h"

namespace {

// Each constant is one valid member. The camera's id "C01502" is what the cases search for to tell
// whether one camera entry is expected.
constexpr const char* kStation = R"({"Kumpula": {"location": [24.96, 60.2]}})";
constexpr const char* kCamera =
    R"([{"id": "C01502", "geometry": {"coordinates": [25.5, 60.5]},
         "properties": {"name": "vt7_Porvoo", "presets": []}}])";

// The members of `answer`, as the feed check takes them.
TakeFeedMember membersOf(Json& answer) {
    // The lambda holds `answer` by reference, so `answer` must outlive it. A found member is moved
    // out into the PrettyPart, so asking twice for the same key gives a moved-from value. A
    // missing key gives nullopt, which leaves that set untouched.
    return [&answer](std::string_view key, std::string_view) -> std::optional<PrettyPart> {
        const auto member = answer.find(key);
        if (member == answer.end())
            return std::nullopt;
        return PrettyPart{std::move(*member), {}, {}};
    };
}

// Both sets start empty but each is a fresh shared pointer, so a replaced set is detected by
// pointer inequality rather than by content.
FeedSets oldSets() {
    return {std::make_shared<const IlmatieteenlaitosData>(Json::object()),
            std::make_shared<const TraficomCameraData>(Json::array())};
}

// The two flags say which of the two pointers must differ from the old sets after applying.
struct Case {
    std::string name;
    std::string answer;
    bool stationsReplaced;
    bool camerasReplaced;
    std::vector<std::string> errors;  // the "Error: " lines, in order
};

std::vector<Case> cases() {
    const std::string station(kStation);
    const std::string camera(kCamera);
    // StationWithoutLocation gives only the error's prefix, since the rest comes from the station
    // parser. Its empty cameras array still replaces the camera set, with zero entries.
    return {
        {"Both", R"({"stations": )" + station + R"(, "cameras": )" + camera + "}", true, true, {}},
        {"None", "{}", false, false, {}},
        {"StationsOnly", R"({"stations": )" + station + "}", true, false, {}},
        {"StationsAsText",
         R"({"stations": "{'Kumpula': {'location': [24.96, 60.2]}}"})",
         true,
         false,
         {}},
        {"BadStationsKeepTheirSet",
         R"({"stations": [], "cameras": )" + camera + "}",
         false,
         true,
         {"Error: the stations of the answer were not applied: \"stations\" is array"}},
        {"BadCamerasKeepTheirSet",
         R"({"stations": )" + station + R"(, "cameras": {}})",
         true,
         false,
         {"Error: the cameras of the answer were not applied: \"cameras\" is object"}},
        {"StationWithoutLocation",
         R"({"stations": {"Kumpula": {}}, "cameras": []})",
         false,
         true,
         {"Error: the stations of the answer were not applied: "}},
    };
}

class FeedSetsApply : public testing::TestWithParam<Case> {};

TEST_P(FeedSetsApply, ReplacesEachSetOnItsOwn) {
    const Case& c = GetParam();
    const FeedSets before = oldSets();
    // The copy shares the old pointers. Applying reassigns pointers in `sets` while `before` keeps
    // the originals for comparison.
    FeedSets sets = before;
    Json answer = Json::parse(c.answer);
    TraceCapture capture;
    // KeepSet with a source location makes a faulty member write an "Error: " line and keep its
    // old set, while the other member is still applied.
    applyFeedAnswer(sets, membersOf(answer),
                    {FeedApplying::OnFault::KeepSet, std::source_location::current()});
    capture.finish();
    EXPECT_EQ(sets.stations != before.stations, c.stationsReplaced);
    EXPECT_EQ(sets.cameras != before.cameras, c.camerasReplaced);
    if (c.stationsReplaced) {
        ASSERT_EQ(sets.stations->entries().size(), 1u);
        EXPECT_EQ(sets.stations->entries()[0]->name(), "Kumpula");
    }
    if (c.camerasReplaced) {
        // The expected camera count is 1 when the answer holds the sample camera and 0 for the
        // empty array.
        EXPECT_EQ(sets.cameras->entries().size(),
                  c.answer.find("C01502") != std::string::npos ? 1u : 0u);
    }
    std::vector<std::string> errors;
    // Only "Error: " lines are compared, and by prefix, because the parser's problem text follows
    // the expected start.
    for (const std::string& message : capture.messages()) {
        if (message.starts_with("Error: "))
            errors.push_back(message);
    }
    ASSERT_EQ(errors.size(), c.errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_TRUE(errors[i].starts_with(c.errors[i])) << errors[i];
}

INSTANTIATE_TEST_SUITE_P(Answers, FeedSetsApply, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Without a place to trace from, only the sets' own lines are written; a faulty member ends the
// applying with its error, leaving the sets of the members after it untouched.
TEST(FeedSetsApply, ThrowingStopsAtTheFirstFault) {
    const FeedSets before = oldSets();
    FeedSets sets = before;
    Json answer = Json::parse(R"({"stations": [], "cameras": )" + std::string(kCamera) + "}");
    TraceCapture capture;
    EXPECT_THROW(applyFeedAnswer(sets, membersOf(answer), {FeedApplying::OnFault::Throw, {}}),
                 FeedAnswerError);
    capture.finish();
    EXPECT_EQ(sets.stations, before.stations);
    EXPECT_EQ(sets.cameras, before.cameras);
    // In Throw mode the fault produces no trace line at all, not even an error line.
    EXPECT_TRUE(capture.messages().empty());

    // The sets still hold the old pointers here, so a replaced stations pointer shows that the
    // good member was applied.
    Json good = Json::parse(R"({"stations": )" + std::string(kStation) + "}");
    TraceCapture quiet;
    applyFeedAnswer(sets, membersOf(good), {FeedApplying::OnFault::Throw, {}});
    quiet.finish();
    for (const std::string& message : quiet.messages())
        EXPECT_FALSE(message.starts_with("Station Raw type")) << message;
    EXPECT_NE(sets.stations, before.stations);
}

}  // namespace
