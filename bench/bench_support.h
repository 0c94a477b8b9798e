#pragma once

// What the benchmarks share: milliseconds of wall clock, and the median that every figure is.

#include <algorithm>
#include <chrono>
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

}  // namespace bench
