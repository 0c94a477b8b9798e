/*
 * Checks the trace lines that traceMe and traceMeBetter write, read back through TraceCapture.
 * Each test starts a capture, traces, calls finish, and then reads lines, callers or messages. A
 * line is "path line:column in caller: message". The tests cover how free functions, members and
 * lambdas are named, how a source_location is passed on, repeated call sites and other threads,
 * line breaks, long and pieced messages, the logFilterEnable/logFilterDisable lists, and stack
 * traces. The TraceLog fixture empties both filter lists after every test.
 */
#include "kvorlog/src/kvorlog_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/trace_capture.h"

// Outside the anonymous namespace: a stack trace can name only exported functions. Neither
// inlined nor a tail call, so that its frame is on the stack in every build.
namespace kvorlog_test {
void traceWithStack(const char* message);
[[gnu::noinline]] void traceWithStack(const char* message) {
    traceMeBetter(message);
    // The empty asm statement with a memory clobber must run after traceMeBetter returns, so the
    // call cannot be compiled as a jump, and this frame stays on the stack.
    asm volatile("" ::: "memory");
}
}  // namespace kvorlog_test

namespace {

// Must equal the path the logger writes for this file, because every expected location is built
// from it.
constexpr const char* kThisFile = "tests/kvorlog/kvorlog_base_test.cpp";

// A local function: the platform's stack trace has no name for it.
[[gnu::noinline]] void traceWithStackFromLocalFunction(const char* message) {
    kvorlog_test::traceWithStack(message);
    asm volatile("" ::: "memory");
}

std::string at(int line) {
    return std::string(kThisFile) + " " + std::to_string(line) + ":";
}

// Returns the line of the traceMe call above, so the tests never hard-code line numbers; the same
// holds for the Kartta methods and the lambda.
int traceFromFreeFunction() {
    traceMe("free");
    return __LINE__ - 1;
}

// Stands in for a screen class: member functions and lambdas inside them.
class Kartta {
public:
    int updateRawMap() const {
        traceMe("member");
        return __LINE__ - 1;
    }
    int updateRawMapStep() const {
        // A lambda inside a member is expected to appear as "Kartta.updateRawMapStep.<fn>".
        auto step = [] {
            traceMe("lambda");
            return __LINE__ - 1;
        };
        return step();
    }
};

class TraceLog : public testing::Test {
protected:
    // logFilterEnable and logFilterDisable are globals, so a filter case that sets them would
    // otherwise silence the traces of later tests.
    void TearDown() override {
        logFilterEnable.clear();
        logFilterDisable.clear();
    }
};

TEST_F(TraceLog, DescribesRealCallSites) {
    TraceCapture capture;
    const int freeLine = traceFromFreeFunction();
    const int memberLine = Kartta().updateRawMap();
    const int lambdaLine = Kartta().updateRawMapStep();
    capture.finish();

    const auto lines = capture.lines();
    // One line per call, in call order; only the line number is fixed, and the column is any
    // number.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(at(freeLine) + R"(\d+ in traceFromFreeFunction: free)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(at(memberLine) + R"(\d+ in Kartta\.updateRawMap: member)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex(at(lambdaLine) + R"(\d+ in Kartta\.updateRawMapStep\.<fn>: lambda)")))
        << lines[2];
}

// A helper that traces for its caller passes the caller's location on.
void traceOnBehalfOfCaller(const std::source_location& where = std::source_location::current()) {
    // Passing where makes the logger report the place that called this helper, not this line.
    traceMe("for my caller", where);
}

TEST_F(TraceLog, HelperNamesItsCaller) {
    TraceCapture capture;
    traceOnBehalfOfCaller();
    const int line = __LINE__ - 1;
    capture.finish();
    ASSERT_EQ(capture.callers().size(), 1u);
    // The default argument is evaluated at the call site, so the caller is gtest's generated
    // TestBody of this test.
    EXPECT_TRUE(std::regex_match(
        capture.callers()[0],
        std::regex(at(line) + R"(\d+ in TraceLog_HelperNamesItsCaller_Test\.TestBody)")))
        << capture.callers()[0];
}

TEST_F(TraceLog, EveryCallSiteKeepsItsOwnDescriptionCallAfterCall) {
    TraceCapture capture;
    std::vector<int> lines;
    // Each round yields four callers: two helper calls and two traceMe calls on one line. With two
    // more from traceFromFreeFunction, that gives 3 * 4 + 2 = 14.
    for (int round = 0; round < 3; ++round) {
        traceOnBehalfOfCaller();
        lines.push_back(__LINE__ - 1);
        traceOnBehalfOfCaller();
        lines.push_back(__LINE__ - 1);
        // The comma operator puts two calls on one line, so their descriptions differ only in the
        // column.
        traceMe("left"), traceMe("right");
        lines.push_back(__LINE__ - 1);
    }
    // Another thread describes a site as this one does.
    std::thread([] { traceFromFreeFunction(); }).join();
    traceFromFreeFunction();
    capture.finish();

    const auto callers = capture.callers();
    ASSERT_EQ(callers.size(), 3u * 4 + 2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Round r owns callers[4r] to callers[4r+3]; for example, round 2 reads 8 to 11.
        const auto* first = &callers[std::size_t(round) * 4];
        const std::string test =
            R"(\d+ in TraceLog_EveryCallSiteKeepsItsOwnDescriptionCallAfterCall_Test\.TestBody)";
        EXPECT_TRUE(std::regex_match(first[0], std::regex(at(lines[0]) + test))) << first[0];
        EXPECT_TRUE(std::regex_match(first[1], std::regex(at(lines[1]) + test))) << first[1];
        EXPECT_TRUE(std::regex_match(first[2], std::regex(at(lines[2]) + test))) << first[2];
        EXPECT_TRUE(std::regex_match(first[3], std::regex(at(lines[2]) + test))) << first[3];
        EXPECT_NE(first[2], first[3]);  // the same line, another column
        // Later rounds must give exactly the text of round 0 for the same site.
        EXPECT_EQ(first[0], callers[0]);
        EXPECT_EQ(first[2], callers[2]);
        EXPECT_EQ(first[3], callers[3]);
    }
    // callers[12] comes from the other thread and callers[13] from this one, and both describe the
    // same call site in the same way.
    EXPECT_EQ(callers[12], callers[13]);
    EXPECT_TRUE(callers[12].ends_with(" in traceFromFreeFunction")) << callers[12];
}

TEST_F(TraceLog, EmptyMessageAndLineBreaks) {
    TraceCapture capture;
    // An empty message still writes a line that ends in ": ". A message with line breaks keeps its
    // first part after the prefix and writes each later part as a bare line, so two calls give
    // four lines.
    traceMe("");
    traceMe("first\nsecond\nthird");
    capture.finish();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("TestBody: ")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("TestBody: first")) << lines[1];
    EXPECT_EQ(lines[2], "second");
    EXPECT_EQ(lines[3], "third");
}

TEST_F(TraceLog, WritesLongMessagesWhole) {
    TraceCapture capture;
    // 1 << 20 is 1048576 characters, which must come back as one message.
    const std::string big(1 << 20, 'x');
    traceMe(big);
    capture.finish();
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], big);
}

TEST_F(TraceLog, MessageInPiecesIsWrittenAsOneLine) {
    TraceCapture capture;
    const std::string big(1 << 20, 'x');
    // The pieces are joined into one message, and the empty piece adds nothing. An empty list
    // writes one line whose message is empty, and the location is the call's own line.
    traceMe({"whole: ", big, "", " //"});
    const int line = __LINE__ - 1;
    traceMe({});
    capture.finish();
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.messages()[0], "whole: " + big + " //");
    EXPECT_TRUE(capture.callers()[0].starts_with(at(line))) << capture.callers()[0];
    EXPECT_EQ(capture.messages()[1], "");
}

struct FilterCase {
    std::string name;
    std::vector<std::string> enable;
    std::vector<std::string> disable;
    // Whether one line (true) or none (false) is expected from the single traceMe call.
    bool written;
};

// Inherits TraceLog so that the filters each case sets are emptied afterwards.
class TraceLogFilters : public TraceLog, public testing::WithParamInterface<FilterCase> {};

TEST_P(TraceLogFilters, DecideByCallerDescription) {
    logFilterEnable = GetParam().enable;
    logFilterDisable = GetParam().disable;
    TraceCapture capture;
    // The message contains "mentions", so the FragmentOnlyInMessage case shows that fragments are
    // matched against the caller description only.
    traceMe("the message mentions nothing");
    capture.finish();
    EXPECT_EQ(capture.lines().size(), GetParam().written ? 1u : 0u);
}

// The cases expect each fragment to be matched case-sensitively as a substring of the caller
// description. A matching enable fragment writes the line even if a disable fragment also matches.
// An enable list that matches nothing does not suppress the line, and any single matching disable
// fragment does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceLogFilters,
    testing::ValuesIn(std::vector<FilterCase>{
        {"BothEmpty", {}, {}, true},
        {"DisabledBySourceName", {}, {"kvorlog_base_test"}, false},
        {"DisabledByFunctionName", {}, {"DecideByCallerDescription"}, false},
        {"DisableMatchesOtherCaller", {}, {"app/main.cpp"}, true},
        {"EnableWinsOverDisable", {"kvorlog_base_test"}, {"kvorlog_base_test"}, true},
        {"EnableMatchingNothing", {"no such caller"}, {}, true},
        {"CaseSensitive", {}, {"KVORLOG_BASE_TEST"}, true},
        {"FragmentOnlyInMessage", {}, {"mentions"}, true},
        {"LaterDisableFragmentStillCounts", {}, {"nothing here", "tests/"}, false},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(TraceLog, BetterWritesTheCallStack) {
    TraceCapture capture;
    kvorlog_test::traceWithStack("where am I");
    capture.finish();
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 3u);

    // traceMe names traceMeBetter as its caller, then traceMeBetter names itself.
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(kvorlog/src/kvorlog_base\.cpp \d+:\d+ in traceMeBetter: )"
                   R"(kvorlog/src/kvorlog_base\.cpp \d+:\d+ in traceMeBetter: where am I)")))
        << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(^ kvorlog/src/kvorlog_base\.cpp \d+:\d+ )"
                                                       R"(in traceMeBetter: \S)")))
        << lines[1];

    // The stack runs from traceMeBetter out through this test, locations padded to one width.
    bool sawTraceMeBetter = false;
    bool sawThisTest = false;
    std::size_t functionColumn = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string frame =
            i == 1 ? lines[i].substr(lines[i].find("traceMeBetter: ") + 15) : lines[i];
        // A frame ends with two spaces and then the dotted function name.
        if (frame.ends_with("  traceMeBetter"))
            sawTraceMeBetter = true;
        if (frame.ends_with("  kvorlog_test.traceWithStack")) {
            sawThisTest = true;
            // Records where the padding before the name begins; the test only requires that it is
            // past the start.
            functionColumn = frame.rfind("  ");
        }
    }
    EXPECT_TRUE(sawTraceMeBetter) << capture.text();
    EXPECT_TRUE(sawThisTest) << capture.text();
    EXPECT_GT(functionColumn, 0u);
    // Every frame ends with a line end, the last one too, and the trace line adds its own.
    EXPECT_TRUE(capture.text().ends_with("\n\n")) << capture.text();
}

TEST_F(TraceLog, BetterWritesAFrameWithoutANameWhole) {
    TraceCapture capture;
    traceWithStackFromLocalFunction("nameless");
    capture.finish();
    const auto lines = capture.lines();
    // The local function's frame, as the platform prints it: "module(+offset) [address]".
    const std::regex whole(R"(^\S+\(\+0x[0-9a-f]+\) \[0x[0-9a-f]+\]$)");
    // Frames run from the innermost outward, so the frame after traceWithStack is that of its
    // caller, the local function.
    const auto named = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with("  kvorlog_test.traceWithStack");
    });
    ASSERT_NE(named, lines.end()) << capture.text();
    // Keeps the dereference of named + 1 below within the vector.
    ASSERT_NE(named + 1, lines.end());
    EXPECT_TRUE(std::regex_match(*(named + 1), whole)) << *(named + 1);
}

}  // namespace
