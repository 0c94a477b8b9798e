#include "mapview/radix_sort.h"

#include <algorithm>
#include <utility>

namespace mapview {

void RadixSorter::sortUnpacked() {
    std::sort(mOrder.begin(), mOrder.end(), [](const Keyed& a, const Keyed& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    });
}

// Passes of 11 bits from the lowest bit of the key up: each pass is stable, and the words start
// in index order, so equal keys keep it.
void RadixSorter::sortPacked(int indexBits, int keyBits) {
    constexpr int kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    mSorted.resize(mPacked.size());
    for (int shift = indexBits; shift < indexBits + keyBits; shift += kBits) {
        std::size_t count[kBuckets] = {};
        for (const std::uint64_t k : mPacked)
            ++count[(k >> shift) & (kBuckets - 1)];
        std::size_t at = 0;
        for (std::size_t& c : count)
            at += std::exchange(c, at);
        for (const std::uint64_t k : mPacked)
            mSorted[count[(k >> shift) & (kBuckets - 1)]++] = k;
        mPacked.swap(mSorted);
    }
    const std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;
    for (std::size_t i = 0; i < mPacked.size(); ++i)
        mOrder[i] = {mPacked[i] >> indexBits, static_cast<std::uint32_t>(mPacked[i] & indexMask)};
}

}  // namespace mapview
