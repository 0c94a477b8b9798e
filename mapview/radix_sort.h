#pragma once

// Indices put in the order of integer keys, as a grid lays out its cells: by radix passes over
// the key and the index packed in one 64-bit word, so that each pass moves one word per item.
// The buffers are kept between sorts, as a grid is laid out again for every level.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mapview {

class RadixSorter final {
public:
    struct Keyed {
        std::uint64_t key;
        std::uint32_t index;
    };

    // The indices 0 .. n-1 ordered by keyOf(index), each key below `keyLimit`; of equal keys the
    // lower index first.
    template <class KeyOf>
    const std::vector<Keyed>& sort(std::size_t n, std::uint64_t keyLimit, KeyOf keyOf) {
        mOrder.resize(n);
        const int indexBits = std::bit_width(n);
        if (!packs(n, keyLimit)) {
            for (std::size_t i = 0; i < n; ++i)
                mOrder[i] = {keyOf(i), static_cast<std::uint32_t>(i)};
            sortUnpacked();
            return mOrder;
        }
        mPacked.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            mPacked[i] = keyOf(i) << indexBits | i;
        sortPacked(indexBits, std::bit_width(keyLimit));
        return mOrder;
    }

    // Whether a sort of n keys below keyLimit takes the radix passes: with enough items to pay
    // for the passes' counters, and when key and index fit in one word together.
    [[nodiscard]] static bool packs(std::size_t n, std::uint64_t keyLimit) {
        return n >= 256 && std::bit_width(n) + std::bit_width(keyLimit) <= 64;
    }

private:
    void sortUnpacked();
    // mPacked, index in the low `indexBits` bits and the key of `keyBits` above them, into mOrder.
    void sortPacked(int indexBits, int keyBits);

    std::vector<Keyed> mOrder;
    std::vector<std::uint64_t> mPacked, mSorted;
};

}  // namespace mapview
