#pragma once

// How much memory the program holds through operator new: a test binary that links this has the
// global operator new and delete replaced by ones that count. What a part keeps from one call to
// the next shows as the difference between two counts.

#include <cstddef>

// The bytes allocated through operator new and not yet deleted, in this whole process.
[[nodiscard]] long long liveHeapBytes();
