#include "mapview/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace mapview {
namespace {

// Whatever the path, the order is the plain stable sort's: by key, equal keys by index. One
// sorter takes all cases in turn, as a grid reuses it from level to level, large sorts before
// small ones.
TEST(RadixSorter, OrdersAsAStableSortByKey) {
    struct Case {
        std::size_t n;
        std::uint64_t keyLimit;
        bool packs;  // the radix passes, rather than the comparison sort
    };
    const Case cases[] = {
        {5000, std::uint64_t{1} << 40, true},  // four passes, the last one partly filled
        {3000, (std::uint64_t{1} << 22) + 1, true},
        {2048, std::uint64_t{1} << 11, true},   // exactly one pass
        {1000, 3, true},                        // mostly equal keys
        {256, 1, true},                         // all equal
        {255, 1000, false},                     // too few to pay for the passes
        {1000, std::uint64_t{1} << 60, false},  // key and index do not fit one word
        {1, 7, false},
        {0, 1, false},
    };
    std::mt19937_64 random(27);
    RadixSorter sorter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " keys below " << c.keyLimit);
        EXPECT_EQ(RadixSorter::packs(c.n, c.keyLimit), c.packs);
        std::vector<std::uint64_t> keys(c.n);
        for (auto& key : keys)
            key = random() % c.keyLimit;
        if (c.n > 2) {
            keys[0] = c.keyLimit - 1;  // the extremes, at both ends of the input
            keys[c.n - 1] = 0;
        }
        std::vector<std::uint32_t> expected(c.n);
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });

        const auto& order = sorter.sort(c.n, c.keyLimit, [&](std::size_t i) { return keys[i]; });
        ASSERT_EQ(order.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            ASSERT_EQ(order[i].index, expected[i]) << "at " << i;
            ASSERT_EQ(order[i].key, keys[expected[i]]) << "at " << i;
        }
    }
}

}  // namespace
}  // namespace mapview
