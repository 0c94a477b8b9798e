#pragma once

// What the benchmarks share: milliseconds of wall clock, the median and percentile that every
// figure is, and the trace log (standard output) sent elsewhere.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Of an even number of samples, the upper of the two middle ones.
inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The sample that `fraction` of the samples do not exceed (nearest rank): 0.95 for the 95th
// percentile.
inline double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// The median wall clock of `runs` runs of `work`.
template <class Work>
double medianMs(int runs, Work&& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto begin = Clock::now();
        work();
        times.push_back(msSince(begin));
    }
    return median(std::move(times));
}

// Sends the standard output (the trace log) to the file at `path`; returns the console, for
// tracesToConsole.
inline int tracesToFile(const std::string& path) {
    std::fflush(stdout);
    const int console = dup(1);
    const int traceFile = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(traceFile, 1);
    close(traceFile);
    return console;
}

// The standard output back on the console, after all traces are in their file.
inline void tracesToConsole(int console) {
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
}

}  // namespace bench
