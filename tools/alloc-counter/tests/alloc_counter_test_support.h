#pragma once

#include "alloc_counter/alloc_counter.h"

namespace alloc_counter_test {

// Keeps the compiler from removing an allocation paired with its release.
inline void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

inline alloc_counter::Counts counted(void (*work)()) {
    alloc_counter::reset();
    {
        alloc_counter::Scope scope;
        work();
    }
    return alloc_counter::counts();
}

// One heap call to count and what it should count.
struct Case {
    const char* name;
    void (*work)();
    uint64_t allocations;
    uint64_t frees;
};

}  // namespace alloc_counter_test
