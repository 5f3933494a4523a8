// Counts the heap calls made while a thread is inside an alloc_counter::Scope. Windows has no
// symbol interposition: the program's own operator new and delete replace the C++ runtime's, and
// the C heap functions are counted by pointing the import slots of msvcrt's malloc, calloc,
// realloc, free and _aligned_* in the program (and in every module it has loaded outside the
// Windows folder, such as a plug-in) at counting forwarders.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_counter/alloc_counter.h"
#include "import_patch.h"

namespace {

using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using AlignedMallocFn = void* (*)(size_t, size_t);
using AlignedReallocFn = void* (*)(void*, size_t, size_t);

// Resolves an export of the already loaded msvcrt.dll; the result is null if the export is
// missing.
template <typename Fn>
Fn crt(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), name)));
}

// msvcrt's own heap functions. The forwarders call these rather than malloc or free by name,
// because this module's import slots for those names are themselves redirected to the forwarders.
struct Real {
    MallocFn malloc;
    FreeFn free;
    CallocFn calloc;
    ReallocFn realloc;
    AlignedMallocFn aligned_malloc;
    AlignedReallocFn aligned_realloc;
    FreeFn aligned_free;
};

// Filled on first use, which may come before static construction (operator new) or from inside
// the C++ runtime's locks: no function-local static, whose guard could allocate. Threads racing
// here store the same values.
Real g_real{};

// aligned_free is stored last and serves as the done test. The signal fence stops the compiler
// from moving that store above the others, so a thread that sees it set also sees the rest.
const Real& real() {
    if (g_real.aligned_free == nullptr) {
        g_real.malloc = crt<MallocFn>("malloc");
        g_real.free = crt<FreeFn>("free");
        g_real.calloc = crt<CallocFn>("calloc");
        g_real.realloc = crt<ReallocFn>("realloc");
        g_real.aligned_malloc = crt<AlignedMallocFn>("_aligned_malloc");
        g_real.aligned_realloc = crt<AlignedReallocFn>("_aligned_realloc");
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_real.aligned_free = crt<FreeFn>("_aligned_free");
    }
    return g_real;
}

void count_allocation() {
    if (alloc_counter::detail::thread_in_scope()) alloc_counter::detail::count_allocation();
}

void count_free(void* p) {
    if (p != nullptr && alloc_counter::detail::thread_in_scope())
        alloc_counter::detail::count_free();
}

// Each forwarder counts before calling msvcrt, so a call is counted even if msvcrt then fails.
// realloc counts only as an allocation.
void* counting_malloc(size_t size) {
    count_allocation();
    return real().malloc(size);
}
void counting_free(void* p) {
    count_free(p);
    real().free(p);
}
void* counting_calloc(size_t count, size_t size) {
    count_allocation();
    return real().calloc(count, size);
}
void* counting_realloc(void* p, size_t size) {
    count_allocation();
    return real().realloc(p, size);
}
void* counting_aligned_malloc(size_t size, size_t align) {
    count_allocation();
    return real().aligned_malloc(size, align);
}
void* counting_aligned_realloc(void* p, size_t size, size_t align) {
    count_allocation();
    return real().aligned_realloc(p, size, align);
}
void counting_aligned_free(void* p) {
    count_free(p);
    real().aligned_free(p);
}

// Names are matched exactly against msvcrt.dll's import-by-name entries. Each replacement keeps
// the signature of the function it stands in for.
const alloc_counter::detail::ImportHook kHooks[] = {
    {"malloc", reinterpret_cast<void*>(counting_malloc)},
    {"free", reinterpret_cast<void*>(counting_free)},
    {"calloc", reinterpret_cast<void*>(counting_calloc)},
    {"realloc", reinterpret_cast<void*>(counting_realloc)},
    {"_aligned_malloc", reinterpret_cast<void*>(counting_aligned_malloc)},
    {"_aligned_realloc", reinterpret_cast<void*>(counting_aligned_realloc)},
    {"_aligned_free", reinterpret_cast<void*>(counting_aligned_free)},
};

// Priority 101 runs this ahead of constructors with higher numbers or no priority, so heap calls
// made during most static construction already reach the forwarders. real() is filled first so
// that no forwarder finds an empty table.
__attribute__((constructor(101))) void hook_program() {
    real();
    alloc_counter::detail::patch_loaded_modules("msvcrt.dll", kHooks);
}

// operator new is defined in this module, so it calls msvcrt directly and counts the call itself.
// A zero size becomes 1 so that a successful request is never null; null from msvcrt throws
// std::bad_alloc.
void* new_or_throw(size_t size) {
    count_allocation();
    void* p = real().malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Takes size first, then alignment, as _aligned_malloc expects. These blocks can only go back
// through delete_aligned.
void* new_aligned_or_throw(size_t size, std::align_val_t align) {
    count_allocation();
    void* p = real().aligned_malloc(size == 0 ? 1 : size, static_cast<size_t>(align));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Nothrow forms return msvcrt's null unchanged.
void* new_nothrow(size_t size) noexcept {
    count_allocation();
    return real().malloc(size == 0 ? 1 : size);
}

void* new_aligned_nothrow(size_t size, std::align_val_t align) noexcept {
    count_allocation();
    return real().aligned_malloc(size == 0 ? 1 : size, static_cast<size_t>(align));
}

// Null still reaches msvcrt's free, which accepts it, but is not counted.
void delete_plain(void* p) noexcept {
    count_free(p);
    real().free(p);
}

// Aligned blocks come from _aligned_malloc and must go back to _aligned_free.
void delete_aligned(void* p) noexcept {
    count_free(p);
    real().aligned_free(p);
}

}  // namespace

void* operator new(size_t size) {
    return new_or_throw(size);
}
void* operator new[](size_t size) {
    return new_or_throw(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return new_nothrow(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return new_nothrow(size);
}
void* operator new(size_t size, std::align_val_t align) {
    return new_aligned_or_throw(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
    return new_aligned_or_throw(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_aligned_nothrow(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_aligned_nothrow(size, align);
}

// Unaligned delete forms release through free and align_val_t forms through _aligned_free,
// matching how the corresponding new form allocated.
void operator delete(void* p) noexcept {
    delete_plain(p);
}
void operator delete[](void* p) noexcept {
    delete_plain(p);
}
void operator delete(void* p, size_t) noexcept {
    delete_plain(p);
}
void operator delete[](void* p, size_t) noexcept {
    delete_plain(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    delete_plain(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    delete_plain(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    delete_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    delete_aligned(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    delete_aligned(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    delete_aligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    delete_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    delete_aligned(p);
}
