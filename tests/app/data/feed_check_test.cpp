// Runs the kelivisio-feed-check executable on whole answers and checks its exit status and output.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Outcome of one checker process. `status` stays -1 until runChecker sets it to the exit code, or
// to 128 plus the signal number when the process was killed; `out` and `err` hold everything
// captured from each stream.
struct CheckerRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the file byte for byte. A file that cannot be opened gives an empty string rather than an
// error.
std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Tests run in parallel processes: each gets a folder of its own, removed when it ends.
std::string tempPath(const std::string& leaf) {
    // The folder is a function-local static, so it is made on the first call and removed at
    // process exit. Every file with the same leaf is shared by all calls in the process, which is
    // why each run's "out" and "err" overwrite the previous run's.
    struct Folder {
        std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                     ("feed-check-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            // The error_code overload keeps remove_all from throwing inside a destructor that runs
            // during static destruction.
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return (folder.path / leaf).string();
}

// Runs the checker on `argument`, with `stdinFile` as standard input when given, and the
// environment's `settings` ("NAME=value ...") added.
CheckerRun runChecker(const std::string& argument, const std::string& stdinFile = "/dev/null",
                      const std::string& settings = "") {
    const std::string out = tempPath("out"), err = tempPath("err");
    // The whole line goes through the shell. `argument` and the paths are wrapped in single
    // quotes, but `settings` is pasted bare, so a caller quotes its own values. With empty
    // settings, `env` just runs the program.
    const std::string command = "env " + settings + " " + std::string(KELIVISIO_BINARY_DIR) +
                                "/app/kelivisio-feed-check '" + argument + "' <'" + stdinFile +
                                "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    CheckerRun run;
    // std::system returns a wait status. A normal exit yields its code (0, 1 or 2 in these tests),
    // and a kill by signal 9 would yield 137.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

std::string writeTemp(const std::string& leaf, const std::string& content) {
    const std::string path = tempPath(leaf);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string fixture(const std::string& name) {
    return std::string(KELIVISIO_FIXTURES) + "/" + name;
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    // Trailing newlines are dropped first, so "a\nb\n" gives "b". With no newline left, rfind
    // returns npos and npos + 1 wraps to 0, so the whole text is returned.
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

TEST(FeedCheck, AcceptsARealSizedFeed) {
    const CheckerRun run = runChecker(fixture("feed-sample.json"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The summary is the last line, written after every station's and camera's trace lines.
    EXPECT_EQ(lastLine(run.out), "stations: 208, cameras: 701");
    EXPECT_TRUE(run.err.empty()) << run.err;
    // Every station and camera writes its trace lines.
    EXPECT_NE(
        run.out.find("in IlmatieteenlaitosMeasurementStation.IlmatieteenlaitosMeasurementStation: "
                     "Station: Porvoo Emäsalo @ (60.20382, 25.62546)"),
        std::string::npos);
    EXPECT_NE(run.out.find("Traficom Camera Station parsed: vt7_Porvoo_Harabacka (C01502) @ "),
              std::string::npos);
}

// The settings that a machine running the program has (here an extra CA certificate) are read
// without a word on standard error.
TEST(FeedCheck, SettingsOfTheProgramAddNoWarnings) {
    // Because `settings` reaches the shell unquoted, the fixture path is single-quoted here.
    const CheckerRun run =
        runChecker(fixture("feed-sample.json"), "/dev/null",
                   "KELIVISIO_EXTRA_CA_CERTS='" + fixture("tls/test-ca.pem") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(FeedCheck, ReadsStandardInput) {
    // The stations member is text with single-quoted keys and a nan value. The checker accepts
    // this form with exit 0, unlike the bare NaN number in the BareNaN reject case.
    const std::string path = writeTemp(
        "stdin.json",
        R"({"stations": "{'A': {'location': [25, 60], 'T': {'value': nan, 'units': 'degC'}}}"})");
    // "-" makes the checker read standard input, which runChecker redirects from the written file.
    const CheckerRun run = runChecker("-", path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lastLine(run.out), "stations: 1, cameras: 0");
}

// Without a charset the application reads a body as UTF-8 when it is valid UTF-8, else as
// Latin-1; the checker reads a file the same way.
TEST(FeedCheck, ReadsLatin1AsTheApplicationDoes) {
    const std::string path = writeTemp(
        "latin1.json",
        "{\"stations\": {\"Jyv\xE4skyl\xE4\": {\"location\": [25.7, 62.2], \"T\": {\"value\": 1, "
        "\"units\": \"degC\"}}}}");
    const CheckerRun run = runChecker(path);
    EXPECT_EQ(run.status, 0) << run.err;
    // The station name appears in the output in its two-byte UTF-8 form, so the Latin-1 bytes were
    // converted rather than copied.
    EXPECT_NE(run.out.find("Station: Jyv\xC3\xA4skyl\xC3\xA4 @ "), std::string::npos) << run.out;
    EXPECT_EQ(lastLine(run.out), "stations: 1, cameras: 0");
}

// An endless input ends at the feed's size cap.
TEST(FeedCheck, EndlessInputStopsAtTheCap) {
    // /dev/zero never ends, so only the cap stops the read. Lowering the cap to 100000 keeps the
    // run short, and exit 1 marks a rejected feed, not an unreadable one.
    const CheckerRun run = runChecker("/dev/zero", "/dev/null", "KELIVISIO_MAX_FEED_BYTES=100000");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("/dev/zero: rejected: more than the limit of 100000 bytes"),
              std::string::npos)
        << run.err;
}

// Each fragment must occur somewhere in standard error; their order is not checked.
struct RejectCase {
    std::string name;
    std::string body;
    std::vector<std::string> messageFragments;
};

class FeedCheckRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(FeedCheckRejects, NamesTheFaultAndExitsOne) {
    // Each body is written to a file named after its case inside the per-process folder.
    const CheckerRun run = runChecker(writeTemp(GetParam().name + ".json", GetParam().body));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    for (const std::string& fragment : GetParam().messageFragments) {
        EXPECT_NE(run.err.find(fragment), std::string::npos) << run.err;
    }
    // A rejected feed must not print the summary line.
    EXPECT_EQ(run.out.find("stations: "), std::string::npos);
}

// Case names become test-name suffixes, so they must be unique identifiers. The Garbage body is
// built with an explicit length of 10 so its zero bytes are kept. DeepNesting has 300000 opening
// braces and no closing ones, and the Empty body gives the same "not valid JSON" message as
// garbage.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedCheckRejects,
    testing::ValuesIn(std::vector<RejectCase>{
        {"BareNaN",
         slurp(fixture("feed-porvoo-bare-nan.json")),
         {"bare NaN", "send the string \"NaN\""}},
        {"NotAnObject", "[]", {"not a JSON object"}},
        {"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10), {"not valid JSON"}},
        // Not UTF-8, so Latin-1: a station named "\xC3\xBF" without a location.
        {"InvalidUtf8",
         "{\"stations\": {\"\xff\": {}}}",
         {"station \"\xC3\xBF\"", "\"location\" is missing"}},
        {"DeepNesting", std::string(300000, '{'), {"nested deeper than"}},
        {"Empty", "", {"not valid JSON"}},
        {"StationsArray", R"({"stations": []})", {"\"stations\" is array"}},
        {"StationsBadText", R"({"stations": "{'A': "})", {"parse error"}},
        {"StationWithoutLocation",
         R"({"stations": {"Kumpula": {"T": {}}}})",
         {"station \"Kumpula\"", "\"location\" is missing"}},
        {"CamerasObject", R"({"cameras": {}})", {"\"cameras\" is object"}},
        {"CameraNullGeometry",
         R"({"cameras": [{"id": "C12603", "geometry": null, "properties": {"name": "kt81"}}]})",
         {"camera element 0 (id \"C12603\")", "\"geometry\" is null"}},
    }),
    [](const auto& info) { return info.param.name; });

// Exit 2 means the input could not be read at all, kept apart from 1 for a rejected feed.
TEST(FeedCheck, UnreadableFileExitsTwo) {
    const CheckerRun missing = runChecker("/nonexistent/feed.json");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/feed.json"), std::string::npos)
        << missing.err;
    // A directory that exists still counts as unreadable.
    const CheckerRun directory = runChecker(testing::TempDir());
    EXPECT_EQ(directory.status, 2) << directory.err;
}

}  // namespace
