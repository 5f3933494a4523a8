/*
 * Covers the POSIX aligned allocators through the shared counted() helper. aligned_alloc and
 * posix_memalign must each count one allocation, and releasing their blocks with plain free one
 * free.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "alloc_counter_test_support.h"

namespace {

using alloc_counter_test::Case;
using alloc_counter_test::counted;
using alloc_counter_test::escape;

TEST(AllocCounterPosix, CountsTheAlignedAllocators) {
    const Case cases[] = {
        {"aligned_alloc",
         [] {
             void* p = std::aligned_alloc(64, 128);
             escape(p);
             std::free(p);
         },
         1, 1},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             // free runs even if posix_memalign fails; p then stays null, and freeing null counts
             // nothing.
             if (posix_memalign(&p, 64, 128) == 0) escape(p);
             std::free(p);
         },
         1, 1},
    };
    for (const Case& c : cases) {
        const alloc_counter::Counts got = counted(c.work);
        EXPECT_EQ(got.allocations, c.allocations) << c.name;
        EXPECT_EQ(got.frees, c.frees) << c.name;
    }
}

}  // namespace
