/*
 * Tests InlineVector, which keeps up to N elements in place and moves to the heap past that. It is
 * driven with random resizes, appends, clears and in-place edits next to a std::vector that serves
 * as the model, and compared after every step. Counting shared_ptr owners then shows that removed
 * elements are released, that regrown slots start empty, and that a copy owns its own elements.
 */
#include "engine/core/inline_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::InlineVector;

// Copies the elements out through begin()/end() so they can be compared with the model vector.
template <std::size_t N>
std::vector<std::string> contents(const InlineVector<std::string, N>& v)
{
    return {v.begin(), v.end()};
}

} // namespace

TEST(InlineVector, FollowsAVectorThroughGrowingShrinkingAndTheMoveToTheHeap)
{
    std::mt19937 random(7);
    InlineVector<std::string, 3> v;
    std::vector<std::string> expected;
    for (int step = 0; step < 400; ++step) {
        switch (random() % 4) {
        case 0: {
            // 0 to 5 elements against an in-place capacity of 3, so resizing alone crosses the
            // limit in both directions.
            const std::size_t n = random() % 6;
            v.resize(n);
            expected.resize(n);
            break;
        }
        case 1:
        case 2: {
            const std::string s(1 + random() % 40, static_cast<char>('a' + step % 26));
            v.push_back(s);
            expected.push_back(s);
            break;
        }
        default:
            if (random() % 8 == 0) {
                v.clear();
                expected.clear();
            } else if (!expected.empty()) {
                const std::size_t i = random() % expected.size();
                // Appending through operator[] checks that indexing reaches the stored element
                // itself.
                v[i] += "!";
                expected[i] += "!";
            }
        }
        ASSERT_EQ(contents(v), expected) << "step " << step;
        ASSERT_EQ(v.size(), expected.size());
        ASSERT_EQ(v.empty(), expected.empty());
    }
}

TEST(InlineVector, ReleasesWhatLeavesTheListAndCopiesAreIndependent)
{
    const auto held = std::make_shared<int>(1);
    for (const std::size_t size : {2u, 5u}) {   // inside, then on the heap
        InlineVector<std::shared_ptr<int>, 3> v;
        for (std::size_t i = 0; i < size; ++i)
            v.push_back(held);
        InlineVector<std::shared_ptr<int>, 3> copy = v;
        // held, plus size copies in v, plus size in copy: for size 5 that is 1 + 5 + 5 = 11.
        EXPECT_EQ(held.use_count(), static_cast<long>(1 + 2 * size)) << size;
        v.resize(1);
        // resize(1) drops size - 1 references: for size 5, 11 - 4 = 7, which is 2 + 5.
        EXPECT_EQ(held.use_count(), static_cast<long>(2 + size)) << size;
        copy.clear();
        EXPECT_EQ(held.use_count(), 2) << size;
        // Growing again gives empty elements, not the ones dropped.
        v.resize(size);
        for (std::size_t i = 1; i < size; ++i)
            EXPECT_EQ(v[i], nullptr) << size << " " << i;
    }
    EXPECT_EQ(held.use_count(), 1);
}
