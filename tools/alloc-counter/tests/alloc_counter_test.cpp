/*
 * Checks that each common heap entry point counts once inside a Scope, and that calls before the
 * Scope or on another thread leave the totals at zero. Each case runs through counted(), which
 * resets the totals and runs the work inside a fresh Scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "alloc_counter/alloc_counter.h"
#include "alloc_counter_test_support.h"

namespace {

using alloc_counter_test::counted;
using alloc_counter_test::escape;

TEST(AllocCounter, CountsEveryHeapEntryInsideAScope) {
    struct Case {
        const char* name;
        void (*work)();
        uint64_t allocations;
        uint64_t frees;
    };
    // Every case passes its pointer through escape so that the compiler keeps the paired
    // allocation and release.
    const Case cases[] = {
        {"malloc",
         [] {
             void* p = std::malloc(32);
             escape(p);
             std::free(p);
         },
         1, 1},
        {"calloc",
         [] {
             void* p = std::calloc(4, 8);
             escape(p);
             std::free(p);
         },
         1, 1},
        {"realloc",
         [] {
             void* p = std::malloc(8);
             escape(p);
             p = std::realloc(p, 4096);
             escape(p);
             std::free(p);
         },
         2, 1},
        {"new",
         [] {
             auto* p = new int(3);
             escape(p);
             delete p;
         },
         1, 1},
        {"new[]",
         [] {
             auto* p = new int[9];
             escape(p);
             delete[] p;
         },
         1, 1},
        {"aligned new",
         [] {
             struct alignas(128) Wide {
                 char bytes[128];
             };
             auto* p = new Wide;
             escape(p);
             delete p;
         },
         1, 1},
        {"nothrow new",
         [] {
             auto* p = new (std::nothrow) long;
             escape(p);
             delete p;
         },
         1, 1},
        {"free(nullptr)", [] { std::free(nullptr); }, 0, 0},
    };
    for (const Case& c : cases) {
        const alloc_counter::Counts got = counted(c.work);
        EXPECT_EQ(got.allocations, c.allocations) << c.name;
        EXPECT_EQ(got.frees, c.frees) << c.name;
    }
}

// The other thread allocates only while this thread holds the Scope (step 1 to 2). Its calls fall
// within the scope's lifetime yet must not count, because the flag is per thread.
TEST(AllocCounter, IgnoresCallsOutsideTheScopeAndOnOtherThreads) {
    std::atomic<int> step{0};
    std::thread other([&] {
        while (step.load() != 1) std::this_thread::yield();
        void* p = std::malloc(64);
        escape(p);
        std::free(p);
        step.store(2);
    });
    // reset() comes before the unscoped malloc and free, so those calls would show up in the
    // totals if unscoped calls were counted.
    alloc_counter::reset();
    void* before = std::malloc(16);
    escape(before);
    std::free(before);
    {
        alloc_counter::Scope scope;
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
    }
    other.join();
    const alloc_counter::Counts got = alloc_counter::counts();
    EXPECT_EQ(got.allocations, 0u);
    EXPECT_EQ(got.frees, 0u);
}

}  // namespace
