#pragma once

#include <cstdint>

namespace korvel_host {

// Heap calls made by a thread while it is inside the plug-in's process. The counting allocator
// (target clap_host_alloc_counter) must be linked into the program for these to move.
struct AllocCounts {
    uint64_t allocations;
    uint64_t frees;
};

AllocCounts audio_alloc_counts();
void reset_audio_alloc_counts();

// Marks the calling thread as inside process for the scope's lifetime.
class AudioAllocScope {
  public:
    AudioAllocScope();
    ~AudioAllocScope();
    AudioAllocScope(const AudioAllocScope&) = delete;
    AudioAllocScope& operator=(const AudioAllocScope&) = delete;
};

namespace detail {
bool thread_in_process();
void count_allocation();
void count_free();
}  // namespace detail

}  // namespace korvel_host
