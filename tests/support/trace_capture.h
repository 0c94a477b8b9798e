#pragma once

// Captures what the program writes to standard output (the trace log) while it lives, by
// pointing file descriptor 1 at a temporary file.

#include <string>
#include <vector>

class TraceCapture final {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Gives standard output back (so that test failures show) and keeps what was captured.
    // The accessors below work before and after.
    void finish();

    // Everything written so far.
    [[nodiscard]] std::string text() const;
    // The console lines written so far, without their line ends.
    [[nodiscard]] std::vector<std::string> lines() const;
    // The trace messages written so far: each line's text after its caller description, with
    // continuation lines (those without a caller description) joined to their message by "\n".
    [[nodiscard]] std::vector<std::string> messages() const;
    // The caller descriptions of the trace lines written so far.
    [[nodiscard]] std::vector<std::string> callers() const;

private:
    int mSavedStdout = -1;
    int mFile = -1;
    bool mFinished = false;
    std::string mFinishedText;
};
