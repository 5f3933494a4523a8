#include <gtest/gtest.h>

#include <cmath>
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

// Settings that change every call: curves rebuilt, smoothers gliding, the tone guard on and off.
Settings automated(Settings s, int step) {
    s.mix = static_cast<float>(step % 100);
    s.sharpness = static_cast<float>(step * 7 % 100);
    s.focus[step % 4] = {500.0f + 40.0f * step, 0.3f, 6.0f, step % 3 != 0};
    s.low = 100.0f + step;
    s.high = 15000.0f - step;
    s.knee = step % 2 ? Knee::Hard : Knee::Soft;
    s.tone_guard = step % 5 ? 80.0f : 0.0f;
    s.bypass = step % 7 == 0;
    return s;
}

TEST(Allocation, AudioCallsAllocateNothingAfterConstruction) {
    for (bool blocks : {false, true}) {
        for (std::uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << channels << " ch, blocks " << blocks);
            auto made = Suppressor::create(48000, channels);
            ASSERT_TRUE(made.ok());
            Suppressor& engine = *made.value();
            testing::Noise noise;
            Settings s;
            s.tone_guard = 80;
            ASSERT_TRUE(engine.apply_settings(s).ok());
            std::vector<float> left(700), right(700);

            alloc_counter::reset();
            {
                alloc_counter::Scope scope;
                int t = 0;
                for (int step = 0; t < 96000; ++step) {
                    s = automated(s, step);
                    if (blocks) {
                        // The block form has one path for gliding smoothers and one for
                        // standing ones, and a glide towards 0 takes about a second: fewer
                        // changes, the mix away from 0, bypass off and DELTA on once.
                        s = automated(s, step / 24);
                        s.mix = 50.0f + static_cast<float>(step / 24);
                        s.bypass = false;
                    }
                    engine.apply_settings(s);
                    Settings bad = s;
                    bad.depth = -1;
                    engine.apply_settings(bad);
                    // Blocks of 512 samples, or of 1 to 700 for the block form.
                    const int n = blocks ? 1 + step * 97 % 700 : 512;
                    if (t < 48000 && t + n >= 48000) engine.reset();
                    for (int i = 0; i < n; ++i, ++t) {
                        left[i] = noise.next() + 0.5f * std::sin(0.05f * static_cast<float>(t));
                        right[i] = -left[i];
                        if (!blocks) engine.process_sample(left[i], right[i], t % 1000 < 300);
                    }
                    if (blocks) {
                        engine.process_block(left.data(), right.data(), left.data(), right.data(),
                                             n, step / 24 == 1);
                    }
                }
            }
            EXPECT_EQ(alloc_counter::counts().allocations, 0u);
            EXPECT_TRUE(engine.snapshot_ready());
        }
    }
}

}  // namespace
}  // namespace korvel
