/*
 * Tests the helpers that turn a feed answer into documents. parseFeedAnswer takes the raw body and
 * accepts only a JSON object, throwing FeedAnswerError otherwise, with a hint for bare NaN or
 * Infinity. stationDocumentFrom accepts an object given as JSON or as text holding one.
 * cameraDocumentFrom accepts only a JSON array. Both refuse more than 20000 entries.
 */
#include "app/data/feed_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_capture.h"

namespace {

TEST(ParseFeedAnswer, AcceptsObjectsOnly) {
    // Two keys give size 2.
    EXPECT_EQ(parseFeedAnswer(R"({"stations": {}, "cameras": []})").size(), 2u);
    EXPECT_EQ(parseFeedAnswer("{}"), Json::object());
    // Every other kind of JSON value is refused with the same phrase.
    for (const char* body : {"[]", "\"text\"", "17", "null"}) {
        SCOPED_TRACE(body);
        try {
            (void)parseFeedAnswer(body);
            ADD_FAILURE() << "accepted";
        } catch (const FeedAnswerError& error) {
            EXPECT_NE(std::string(error.what()).find("not a JSON object"), std::string::npos);
        }
    }
}

TEST(ParseFeedAnswer, ExplainsBareNonFiniteNumbers) {
    struct Case {
        const char* body;
        const char* literal;
    };
    // Bare NaN and Infinity are not JSON. The error names the literal as written, including
    // lower-case nan after a valid member, and suggests sending "NaN" as a string.
    for (const Case& c :
         {Case{R"({"v": NaN})", "NaN"}, Case{R"({"v": Infinity})", "Infinity"},
          Case{R"({"v": -Infinity})", "-Infinity"}, Case{R"({"a": 1, "v": nan})", "nan"}}) {
        SCOPED_TRACE(c.body);
        try {
            (void)parseFeedAnswer(c.body);
            ADD_FAILURE() << "accepted";
        } catch (const FeedAnswerError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(std::string("bare ") + c.literal), std::string::npos) << message;
            EXPECT_NE(message.find("send the string \"NaN\""), std::string::npos) << message;
        }
    }
    // Any other unknown word gets no NaN hint.
    try {
        (void)parseFeedAnswer(R"({"v": nope})");
        ADD_FAILURE() << "accepted";
    } catch (const FeedAnswerError& error) {
        EXPECT_EQ(std::string(error.what()).find("NaN"), std::string::npos) << error.what();
    }
}

TEST(ParseFeedAnswer, DeepNestingIsAnErrorNotACrash) {
    // 200000 nested openings must end in FeedAnswerError rather than bringing the process down.
    EXPECT_THROW((void)parseFeedAnswer(std::string(200000, '[')), FeedAnswerError);
}

TEST(StationDocumentFrom, ObjectOrTextHoldingOne) {
    const Json object = Json::parse(R"({"A": {"location": [25, 60]}})");
    // An object is passed through unchanged.
    EXPECT_EQ(stationDocumentFrom(object), object);

    TraceCapture capture;
    // Text with single quotes, a capitalised True and a double-quoted string holding an apostrophe
    // becomes the JSON shown.
    const Json fromText =
        stationDocumentFrom("{'A': {'location': [25, 60], 'ok': True, 'note': \"Tom's\"}}");
    capture.finish();
    EXPECT_EQ(fromText,
              Json::parse(R"({"A": {"location": [25, 60], "ok": true, "note": "Tom's"}})"));

    TraceCapture quiet;
    EXPECT_THROW((void)stationDocumentFrom(Json::array()), FeedAnswerError);
    EXPECT_THROW((void)stationDocumentFrom("[1]"), FeedAnswerError);
    // Cut text throws the JSON library's parse_error, not FeedAnswerError.
    EXPECT_THROW((void)stationDocumentFrom("{'A': "), Json::parse_error);
    // Empty text gives an empty object.
    EXPECT_EQ(stationDocumentFrom(""), Json::object());
}

TEST(CameraDocumentFrom, ArrayOnly) {
    EXPECT_EQ(cameraDocumentFrom(Json::array()), Json::array());
    EXPECT_THROW((void)cameraDocumentFrom(Json::object()), FeedAnswerError);
    // Text is refused here even when it holds an array.
    EXPECT_THROW((void)cameraDocumentFrom("[]"), FeedAnswerError);
}

// An answer far beyond any real one would hold the window for seconds while it is applied.
TEST(FeedDocuments, MoreThanTwentyThousandEntriesAreRefused) {
    // 20000 is the last count accepted and 20001 the first refused.
    for (const std::size_t count : {std::size_t(20000), std::size_t(20001)}) {
        SCOPED_TRACE(count);
        Json stations = Json::object();
        Json cameras = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            stations["S" + std::to_string(i)] = Json::object();
            cameras.push_back(Json::object());
        }
        if (count <= 20000) {
            EXPECT_EQ(stationDocumentFrom(stations).size(), count);
            EXPECT_EQ(cameraDocumentFrom(cameras).size(), count);
            continue;
        }
        try {
            (void)stationDocumentFrom(stations);
            ADD_FAILURE() << "stations accepted";
        } catch (const FeedAnswerError& error) {
            // The message gives the count found and the limit.
            EXPECT_EQ(std::string(error.what()),
                      "\"stations\" holds 20001 stations, more than the 20000 that an answer may "
                      "hold");
        }
        EXPECT_THROW((void)cameraDocumentFrom(cameras), FeedAnswerError);
    }
}

}  // namespace
