// Replaces the C and C++ heap entry points of the program so that calls made while a thread is
// inside an alloc_counter::Scope are counted, then forwards to the next definition (the C
// library's, or the sanitizer's when one is linked).
#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_counter/alloc_counter.h"

namespace {

using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using AlignedAllocFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);

// Each real_* pointer holds the next definition found by resolve(). real_malloc is assigned last,
// so once it is non-null all seven lookups have run.
MallocFn real_malloc = nullptr;
FreeFn real_free = nullptr;
CallocFn real_calloc = nullptr;
ReallocFn real_realloc = nullptr;
AlignedAllocFn real_aligned_alloc = nullptr;
AlignedAllocFn real_memalign = nullptr;
PosixMemalignFn real_posix_memalign = nullptr;

// dlsym may allocate while the real functions are being looked up; it gets this arena.
alignas(std::max_align_t) unsigned char bootstrap[16 * 1024];
// Bump offset into the arena. Blocks handed out here are never reused, and free drops them without
// any bookkeeping.
size_t bootstrap_used = 0;
// Set while resolve() runs. A malloc re-entered from dlsym then neither restarts the lookup nor
// calls a null real_malloc; it falls back to bootstrap_alloc instead.
bool resolving = false;

// Pointer-range test for arena blocks. free and realloc check it before passing a pointer to the
// real allocator, which never issued these blocks.
bool from_bootstrap(const void* p) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    return bytes >= bootstrap && bytes < bootstrap + sizeof bootstrap;
}

// Rounds the offset up to max_align_t alignment, then bumps it. With an alignment of 16, used 20
// gives start 32, and a 40-byte request moves used to 72. Returns null once the arena cannot fit
// the request.
void* bootstrap_alloc(size_t size) {
    const size_t align = alignof(std::max_align_t);
    const size_t start = (bootstrap_used + align - 1) / align * align;
    if (start + size > sizeof bootstrap) return nullptr;
    bootstrap_used = start + size;
    return bootstrap + start;
}

// Runs the lookups once. real_malloc is stored last because its being non-null is the done test.
// Until then every malloc, including any from dlsym here, is served by the arena; afterwards
// resolve() returns at once.
void resolve() {
    if (real_malloc != nullptr || resolving) return;
    resolving = true;
    real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    real_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
    real_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    real_aligned_alloc = reinterpret_cast<AlignedAllocFn>(dlsym(RTLD_NEXT, "aligned_alloc"));
    real_memalign = reinterpret_cast<AlignedAllocFn>(dlsym(RTLD_NEXT, "memalign"));
    real_posix_memalign = reinterpret_cast<PosixMemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
    real_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    resolving = false;
}

// Counts only when the calling thread is inside a Scope. Calls outside a Scope or on other threads
// still reach the real allocator, just uncounted.
void count_allocation() {
    if (alloc_counter::detail::thread_in_scope()) alloc_counter::detail::count_allocation();
}

// Null pointers are never counted as frees.
void count_free(void* p) {
    if (p != nullptr && alloc_counter::detail::thread_in_scope())
        alloc_counter::detail::count_free();
}

// Plain new goes through the interposed malloc, so it is counted once there. A zero size becomes 1
// because malloc(0) may return null, which would otherwise trigger the abort. Failure aborts
// instead of throwing.
void* new_or_abort(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) std::abort();
    return p;
}

// Aligned new goes through posix_memalign, which does the counting. Any non-zero result, for a bad
// alignment or lack of memory, aborts.
void* new_aligned_or_abort(size_t size, std::align_val_t align) {
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(align), size == 0 ? 1 : size) != 0) std::abort();
    return p;
}

}  // namespace

extern "C" {

// Before the real malloc is known, requests go to the arena uncounted. Afterwards each call is
// counted when in a Scope and then forwarded.
void* malloc(size_t size) {
    resolve();
    if (real_malloc == nullptr) return bootstrap_alloc(size);
    count_allocation();
    return real_malloc(size);
}

// Null returns before anything else, so free(nullptr) counts nothing. Arena blocks stop here and
// never reach the real free.
void free(void* p) {
    if (p == nullptr || from_bootstrap(p)) return;
    resolve();
    count_free(p);
    real_free(p);
}

// Arena fallback for calls made before real_calloc is resolved. The product check rejects
// overflow: with a 64-bit size_t, count 2^62 and size 4 exceed SIZE_MAX / 4, so the call returns
// null.
void* calloc(size_t count, size_t size) {
    resolve();
    if (real_calloc == nullptr) {
        if (size != 0 && count > SIZE_MAX / size) return nullptr;
        void* p = bootstrap_alloc(count * size);
        if (p != nullptr) std::memset(p, 0, count * size);
        return p;
    }
    count_allocation();
    return real_calloc(count, size);
}

// Arena blocks are copied into a fresh malloc block, which that malloc counts. The arena keeps no
// block sizes, so the copy is bounded by the bytes from p to the arena's end.
void* realloc(void* p, size_t size) {
    resolve();
    if (p != nullptr && from_bootstrap(p)) {
        void* moved = malloc(size);
        if (moved != nullptr) {
            const size_t available =
                static_cast<size_t>(bootstrap + sizeof bootstrap - static_cast<unsigned char*>(p));
            std::memcpy(moved, p, size < available ? size : available);
        }
        return moved;
    }
    // A realloc of a real block counts as one allocation and no free, even when the block moves.
    // This is why the tests expect 2 allocations and 1 free for malloc, realloc, free.
    count_allocation();
    return real_realloc(p, size);
}

// Each aligned entry point is counted once and forwarded; none of them has an arena path.
void* aligned_alloc(size_t align, size_t size) {
    resolve();
    count_allocation();
    return real_aligned_alloc(align, size);
}

void* memalign(size_t align, size_t size) {
    resolve();
    count_allocation();
    return real_memalign(align, size);
}

int posix_memalign(void** out, size_t align, size_t size) {
    resolve();
    count_allocation();
    return real_posix_memalign(out, align, size);
}

}  // extern "C"

// Every new form funnels into malloc or posix_memalign above, so each is counted there exactly
// once and not here.
void* operator new(size_t size) {
    return new_or_abort(size);
}
void* operator new[](size_t size) {
    return new_or_abort(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t align) {
    return new_aligned_or_abort(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
    return new_aligned_or_abort(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    void* p = nullptr;
    return posix_memalign(&p, static_cast<size_t>(align), size ? size : 1) == 0 ? p : nullptr;
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    void* p = nullptr;
    return posix_memalign(&p, static_cast<size_t>(align), size ? size : 1) == 0 ? p : nullptr;
}

// Every delete form, sized or aligned, ends in free, which handles null and arena blocks.
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    free(p);
}
