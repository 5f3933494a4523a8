#pragma once

// The calling thread's "inside a Scope" flag, read from within the heap functions: reading it
// must never allocate. One implementation per platform.
namespace alloc_counter::detail {

bool thread_flag();
void set_thread_flag(bool on);

}  // namespace alloc_counter::detail
