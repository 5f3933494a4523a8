/*
 * Keeps the process-wide allocation and free totals that the heap hooks bump, and ties Scope to
 * the per-thread flag: construction sets the flag and destruction clears it. Increments are
 * relaxed, while counts() and reset() use sequentially consistent loads and stores.
 */
#include "alloc_counter/alloc_counter.h"

#include "thread_flag.h"

#include <atomic>

namespace alloc_counter {
namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> frees{0};

}  // namespace

Counts counts() {
    return {allocations.load(), frees.load()};
}

void reset() {
    allocations.store(0);
    frees.store(0);
}

Scope::Scope() {
    detail::set_thread_flag(true);
}
Scope::~Scope() {
    detail::set_thread_flag(false);
}

namespace detail {
bool thread_in_scope() {
    return thread_flag();
}
void count_allocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
void count_free() {
    frees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace alloc_counter
