#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "alloc_counter/alloc_counter.h"
#include "engine_test_util.h"

namespace korvel {
namespace {

// Keeps the compiler from removing an allocation paired with its release.
void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

// The counter must be live in this binary, or the zero below would prove nothing.
TEST(Allocation, TheCounterSeesAllocations) {
    alloc_counter::reset();
    std::vector<float>* v = nullptr;
    {
        alloc_counter::Scope scope;
        v = new std::vector<float>(100);
        escape(v);
    }
    delete v;
    EXPECT_GE(alloc_counter::counts().allocations, 2u);
    alloc_counter::reset();
    {
        alloc_counter::Scope scope;
        void* p = std::malloc(64);
        escape(p);
        std::free(p);
    }
    EXPECT_EQ(alloc_counter::counts().allocations, 1u);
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

        alloc_counter::reset();
        {
            alloc_counter::Scope scope;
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
        }
        EXPECT_EQ(alloc_counter::counts().allocations, 0u);
        EXPECT_TRUE(engine.snapshot_ready());
    }
}

}  // namespace
}  // namespace korvel
