#include "clap_host/alloc_probe.h"

#include <atomic>

namespace korvel_host {
namespace {

// Initial-exec keeps the flag in static TLS, so reading it inside malloc never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool in_process = false;
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> frees{0};

}  // namespace

AllocCounts audio_alloc_counts() {
    return {allocations.load(), frees.load()};
}

void reset_audio_alloc_counts() {
    allocations.store(0);
    frees.store(0);
}

AudioAllocScope::AudioAllocScope() {
    in_process = true;
}
AudioAllocScope::~AudioAllocScope() {
    in_process = false;
}

namespace detail {
bool thread_in_process() {
    return in_process;
}
void count_allocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
void count_free() {
    frees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace korvel_host
