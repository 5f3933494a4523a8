#pragma once

#include <cstdint>

namespace alloc_counter {

// Heap calls made by threads while inside a Scope. The interposer (target alloc_counter) must be
// linked into the program for these to move; without it they stay zero.
struct Counts {
    uint64_t allocations;
    uint64_t frees;
};

Counts counts();
void reset();

// Marks the calling thread as on the watched path for the scope's lifetime.
class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

namespace detail {
bool thread_in_scope();
void count_allocation();
void count_free();
}  // namespace detail

}  // namespace alloc_counter
