#include "alloc_counter/alloc_counter.h"

#include <atomic>

namespace alloc_counter {
namespace {

// Initial-exec keeps the flag in static TLS, so reading it inside malloc never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool in_scope = false;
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
    in_scope = true;
}
Scope::~Scope() {
    in_scope = false;
}

namespace detail {
bool thread_in_scope() {
    return in_scope;
}
void count_allocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
void count_free() {
    frees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace alloc_counter
