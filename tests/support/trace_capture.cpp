/*
 * Points file descriptor 1 at an unlinked temporary file while a TraceCapture lives, and reads
 * that file back on demand. The constructor flushes stdio, makes the file, keeps a copy of the
 * real standard output and points descriptor 1 at the file. finish, which the destructor also
 * runs, keeps the text and then restores and closes the descriptors. text reads the whole file,
 * lines splits it, and messages and callers split each line at the caller description that
 * traceHead matches.
 */
#include "tests/support/trace_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace {

// "<source>[ <line>[:<column>]] in <function>: "
const std::regex& traceHead() {
    // Group 1 is the caller description and the match ends after its ": ". For "a.cpp 12:5 in f:
    // hi", group 1 is "a.cpp 12:5 in f" and the match is 17 characters long. It is static, so it
    // is compiled once.
    static const std::regex head(R"(^([^ ]+(?: \d+(?::\d+)?)? in [^ ]+): )");
    return head;
}

}  // namespace

TraceCapture::TraceCapture() {
    // Text that stdio buffered before the capture goes to the real standard output, not into the
    // file.
    std::fflush(stdout);
    char path[] = "/tmp/trace-capture-XXXXXX";
    mFile = ::mkstemp(path);
    if (mFile < 0)
        throw std::runtime_error("cannot make a capture file");
    ::unlink(path);
    // After the dup2 below, descriptor 1 and mFile share one open file and one offset.
    mSavedStdout = ::dup(STDOUT_FILENO);
    ::dup2(mFile, STDOUT_FILENO);
}

TraceCapture::~TraceCapture() {
    finish();
}

void TraceCapture::finish() {
    if (mFinished)
        return;
    // This read must come before mFinished is set, or text would return the still empty
    // mFinishedText.
    mFinishedText = text();
    mFinished = true;
    ::dup2(mSavedStdout, STDOUT_FILENO);
    ::close(mSavedStdout);
    ::close(mFile);
}

std::string TraceCapture::text() const {
    if (mFinished)
        return mFinishedText;
    // Lets text that stdio buffered reach the file before it is read.
    std::fflush(stdout);
    std::string content;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // pread leaves the shared offset alone, so later writes to standard output still append at
        // the end. The loop stops at end of file (0) or on an error (-1).
        ssize_t got = ::pread(mFile, buffer, sizeof buffer, offset);
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return content;
}

std::vector<std::string> TraceCapture::lines() const {
    std::vector<std::string> result;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
        // "a\n\nb\n" gives "a", "" and "b", with no empty line after the last line end; empty text
        // gives no lines.
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        result.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::vector<std::string> TraceCapture::messages() const {
    std::vector<std::string> result;
    for (const std::string& line : lines()) {
        std::smatch match;
        // A line without a caller description that comes before any trace line becomes a message
        // of its own.
        if (std::regex_search(line, match, traceHead())) {
            result.push_back(line.substr(static_cast<std::size_t>(match.length(0))));
        } else if (!result.empty()) {
            result.back() += "\n" + line;
        } else {
            result.push_back(line);
        }
    }
    return result;
}

std::vector<std::string> TraceCapture::callers() const {
    std::vector<std::string> result;
    for (const std::string& line : lines()) {
        std::smatch match;
        if (std::regex_search(line, match, traceHead()))
            result.push_back(match[1]);
    }
    return result;
}
