// Counts every heap allocation of this test binary: the global operator new family always, and
// the C allocation functions too where no sanitizer owns them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine_test_util.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void note_allocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

void* checked(void* p) {
    if (p == nullptr) std::abort();
    return p;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KORVEL_COUNT_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    note_allocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    note_allocation();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    note_allocation();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    note_allocation();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    note_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    note_allocation();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

void* operator new(std::size_t n) {
    note_allocation();
    return checked(std::malloc(n == 0 ? 1 : n));
}
void* operator new[](std::size_t n) {
    note_allocation();
    return checked(std::malloc(n == 0 ? 1 : n));
}
void* operator new(std::size_t n, std::align_val_t a) {
    note_allocation();
    const std::size_t align = static_cast<std::size_t>(a);
    return checked(std::aligned_alloc(align, (n + align - 1) / align * align));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace korvel {
namespace {

TEST(Allocation, TheCounterSeesAllocations) {
    counting = true;
    auto* v = new std::vector<float>(100);
    counting = false;
    delete v;
    EXPECT_GE(allocations.exchange(0), 2);
#ifdef KORVEL_COUNT_MALLOC
    counting = true;
    void* p = std::malloc(64);
    counting = false;
    std::free(p);
    EXPECT_EQ(allocations.exchange(0), 1);
#endif
}

TEST(Allocation, AudioCallsAllocateNothingAfterConstruction) {
    for (std::uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        auto made = Suppressor::create(48000, channels);
        ASSERT_TRUE(made.ok());
        Suppressor& engine = *made.value();
        testing::Noise noise;
        Settings s;
        s.tone_guard = 80;
        ASSERT_TRUE(engine.apply_settings(s).ok());

        allocations = 0;
        counting = true;
        for (int t = 0; t < 96000; ++t) {
            if (t % 512 == 0) {
                const int step = t / 512;
                s.mix = static_cast<float>(step % 100);
                s.sharpness = static_cast<float>(step * 7 % 100);
                s.focus[step % 4] = {500.0f + 40.0f * step, 0.3f, 6.0f, step % 3 != 0};
                s.low = 100.0f + step;
                s.high = 15000.0f - step;
                s.knee = step % 2 ? Knee::Hard : Knee::Soft;
                s.tone_guard = step % 5 ? 80.0f : 0.0f;
                s.bypass = step % 7 == 0;
                engine.apply_settings(s);
                Settings bad = s;
                bad.depth = -1;
                engine.apply_settings(bad);
            }
            if (t == 48000) engine.reset();
            const float x = noise.next() + 0.5f * std::sin(0.05f * static_cast<float>(t));
            engine.process_sample(x, -x, t % 1000 < 300);
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_TRUE(engine.snapshot_ready());
    }
}

}  // namespace
}  // namespace korvel
