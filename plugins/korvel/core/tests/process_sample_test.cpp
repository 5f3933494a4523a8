/*
 * Exercises the per-sample path of engines built by make_engine. Each test feeds samples through
 * process_sample one call at a time, then compares the returned pair with the input delayed by
 * fft_size calls or inspects the state and snapshot left behind. A frame runs on every fft_size /
 * 8th call, so tests that count frames or read snapshot peaks depend on that cadence. Most tests
 * drive TestSignal, whose loud tone gives the engine a peak to cut. A few write state fields
 * directly to reach values that accepted settings cannot produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_test_util.h"

namespace korvel {
namespace {

using testing::make_engine;
using testing::Noise;

constexpr float kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// Noise with a loud steady tone, so that the engine has something to cut.
struct TestSignal {
    Noise noise;
    // Sets the tone's period: at 48000 Hz the 1 kHz tone repeats every 48 samples.
    float rate;
    // Sample index for the tone, advanced once per next() call.
    std::size_t t = 0;
    StereoSample next() {
        // 6.2831855 is 2π in float, so this is a 1 kHz sine at amplitude 0.5.
        const float tone = 0.5f * std::sin(6.2831855f * 1000.0f * static_cast<float>(t++) / rate);
        // Each channel draws its own noise value, and braced initialisation evaluates left before
        // right. The tone enters the two channels with opposite signs.
        return {0.1f * noise.next() + tone, 0.1f * noise.next() - tone};
    }
};

// Depth 0 cuts nothing, so every output must match the input from fft_size calls earlier; the 2e-6
// bound leaves room for rounding only.
TEST(ProcessSample, DepthZeroIsTheInputDelayedByTheFftSize) {
    Settings s;
    s.depth = 0;
    for (float rate : kRates) {
        for (std::uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch");
            auto engine = make_engine(rate, channels, s);
            const std::size_t n = engine->fft_size();
            TestSignal signal{Noise{}, rate};
            std::vector<StereoSample> in;
            float worst = 0.0f;
            for (std::size_t t = 0; t < 3 * n; ++t) {
                in.push_back(signal.next());
                const StereoSample out = engine->process_sample(in[t].left, in[t].right, false);
                // During the first n calls the delay still holds its initial zeros.
                const StereoSample want = t >= n ? in[t - n] : StereoSample{};
                worst = std::max(worst, std::fabs(out.left - want.left));
                if (channels == 2) {
                    worst = std::max(worst, std::fabs(out.right - want.right));
                } else {
                    // A mono engine keeps the right output at exactly zero even though the right
                    // input carries signal.
                    ASSERT_EQ(out.right, 0.0f);
                }
            }
            EXPECT_LT(worst, 2e-6f);
        }
    }
}

// Bypass overrides mix 40 and +9 dB output: the result is the dry input exactly 2048 calls late,
// the FFT size at 48 kHz.
TEST(ProcessSample, FullBypassIsDelayedDryWhateverMixAndGain) {
    Settings s;
    s.bypass = true;
    s.mix = 40;
    s.output = 9;
    auto engine = make_engine(48000, 2, s);
    TestSignal signal{Noise{}, 48000};
    std::vector<StereoSample> in;
    for (std::size_t t = 0; t < 8192; ++t) {
        in.push_back(signal.next());
        const StereoSample out = engine->process_sample(in[t].left, in[t].right, false);
        const StereoSample want = t >= 2048 ? in[t - 2048] : StereoSample{};
        ASSERT_NEAR(out.left, want.left, 1e-6f) << t;
        ASSERT_NEAR(out.right, want.right, 1e-6f) << t;
    }
}

// The third argument turns on DELTA. The output must equal dry minus the wet output of a reference
// engine that has the same depth and default mix, output and bypass, so mix 50, -6 dB and bypass
// all have no effect.
TEST(ProcessSample, FullDeltaIsDelayedDryMinusWetAndWinsOverBypass) {
    for (bool bypass : {false, true}) {
        SCOPED_TRACE(bypass);
        Settings s;
        s.depth = 20;
        s.mix = 50;
        s.output = -6;
        s.bypass = bypass;
        Settings plain;
        plain.depth = 20;
        auto engine = make_engine(48000, 2, s);
        auto reference = make_engine(48000, 2, plain);  // its output is the wet signal
        TestSignal signal{Noise{}, 48000};
        std::vector<StereoSample> in;
        const std::size_t settle = 48000;  // the DELTA smoother glides from 0
        float cut = 0.0f;
        for (std::size_t t = 0; t < settle + 8192; ++t) {
            in.push_back(signal.next());
            const StereoSample out = engine->process_sample(in[t].left, in[t].right, true);
            const StereoSample wet = reference->process_sample(in[t].left, in[t].right, false);
            // A one-pole glide from 0 toward 1 reaches 1 - e^-1 ≈ 0.632 after 480 samples, which
            // is 10 ms at 48 kHz.
            if (t == 480) {
                // 10 ms: one time constant.
                EXPECT_NEAR(engine->state().delta_smoother, 1.0f - std::exp(-1.0f), 0.01f);
            }
            // Comparisons start after one second, 100 time constants, when the smoother is within
            // rounding of 1.
            if (t < settle) continue;
            // Dry is the input from one latency, 2048 calls, earlier.
            const StereoSample dry = in[t - 2048];
            ASSERT_NEAR(out.left, dry.left - wet.left, 1e-4f) << t;
            ASSERT_NEAR(out.right, dry.right - wet.right, 1e-4f) << t;
            // Only the left difference is tracked; a large value shows the cut is audible rather
            // than rounding.
            cut = std::max(cut, std::fabs(dry.left - wet.left));
        }
        EXPECT_GT(cut, 0.05f);  // the engine did remove something
    }
}

// Two mono engines get the same left input, but b's right input alternates between 1e30 and -50.
// Outputs, peaks and spectrum must still be identical, so the right input reaches none of them.
TEST(ProcessSample, MonoIgnoresTheRightInput) {
    auto a = make_engine(48000, 1);
    auto b = make_engine(48000, 1);
    TestSignal signal{Noise{}, 48000};
    for (std::size_t t = 0; t < 6000; ++t) {
        const float x = signal.next().left;
        const StereoSample oa = a->process_sample(x, 0.0f, false);
        const StereoSample ob = b->process_sample(x, t % 2 ? 1e30f : -50.0f, false);
        ASSERT_EQ(oa.left, ob.left);
        ASSERT_EQ(oa.right, 0.0f);
        ASSERT_EQ(ob.right, 0.0f);
    }
    EXPECT_EQ(a->snapshot().input_peak, b->snapshot().input_peak);
    EXPECT_EQ(a->snapshot().spectrum_db, b->snapshot().spectrum_db);
}

// A fresh engine stores each value on both channels. NaN and ±inf become 0, large magnitudes clamp
// to ±64, ±1e-25 is flushed to 0 and 0.25 passes unchanged.
TEST(ProcessSample, CleansTheInput) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, stored, peak;
    };
    for (const Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 0, 0}, Case{inf, 0, 0},
                         Case{-inf, 0, 0}, Case{100, 64, 64}, Case{-100, -64, 64},
                         Case{1e-25f, 0, 0}, Case{-1e-25f, 0, 0}, Case{0.25f, 0.25f, 0.25f}}) {
        SCOPED_TRACE(c.x);
        auto engine = make_engine(48000, 2);
        const StereoSample out = engine->process_sample(c.x, c.x, false);
        EXPECT_EQ(out.left, 0.0f);  // the rings were empty
        const SuppressorState& s = engine->state();
        EXPECT_EQ(s.input_ring[0][0], c.stored);
        EXPECT_EQ(s.input_ring[1][0], c.stored);
        // The peak holds the magnitude, so -100 reports 64.
        EXPECT_EQ(s.input_peak, c.peak);
        // After one sample the accumulator holds the stored value squared, e.g. 64 × 64 = 4096 for
        // a clamped input.
        EXPECT_EQ(s.energy_accumulator, c.stored * c.stored);
        // The cleaned value comes out N calls later.
        StereoSample last{};
        // Calls 1 to 2048 follow, so the last one is exactly one latency after the stored sample.
        for (int i = 0; i < 2048; ++i) last = engine->process_sample(0, 0, false);
        EXPECT_NEAR(last.left, c.stored, 1e-4f);
    }
}

TEST(ProcessSample, NonFiniteOutputBecomesZero) {
    // No accepted record overflows the output, so the gain is forced far outside its range:
    // the delayed 64 times 1e38 is infinite and must come out as 0.
    auto engine = make_engine(48000, 1);
    // Both the target and the current gain are set, so no glide brings the gain back into range
    // before the delayed ±64 arrives.
    SuppressorState& s = const_cast<SuppressorState&>(engine->state());
    s.gain_target = 1e38f;
    s.gain_smoother = 1e38f;
    for (int i = 0; i < 4096; ++i) {
        const StereoSample out = engine->process_sample(i % 2 ? 64.0f : -64.0f, 0, false);
        // Earlier calls return delayed zeros, and zero times 1e38 stays zero, so only later calls
        // test the non-finite path.
        if (i >= 2048) {
            ASSERT_EQ(out.left, 0.0f) << i;
        }
    }
    // 4096 is a multiple of the 256-sample hop, so the last frame's peak covers only zeroed
    // outputs.
    EXPECT_EQ(engine->snapshot().output_peak, 0.0f);
}

TEST(ProcessSample, TransientDetectorAfterSilence) {
    auto engine = make_engine(48000, 1);
    // One second of silence lets every envelope settle at zero.
    for (int i = 0; i < 48000; ++i) engine->process_sample(0, 0, false);
    // Even a 0.001 step after silence drives the detector to its full value of 1.
    engine->process_sample(0.001f, 0, false);
    EXPECT_EQ(engine->state().transient, 1.0f);
    int held = 0;
    // Counts how many calls the value stays at exactly 1.
    while (engine->state().transient == 1.0f) {
        engine->process_sample(0, 0, false);
        ++held;
    }
    // About a millisecond at full value, then the 30 ms fall.
    EXPECT_GT(held, 20);
    // 1 ms at 48 kHz is 48 samples, well inside the 20 to 100 bounds.
    EXPECT_LT(held, 100);
    const float start = engine->state().transient;
    // 1440 samples is 30 ms, one time constant, so the ratio to the starting value should be e^-1;
    // measuring against start removes the hold.
    for (int i = 0; i < 1440; ++i) engine->process_sample(0, 0, false);
    EXPECT_NEAR(engine->state().transient / start, std::exp(-1.0f), 0.01f);
}

// A steady 1 kHz sine with no noise must leave the detector near zero after one second and never
// raise it over the next 4800 samples.
TEST(ProcessSample, SteadySineRaisesNoTransient) {
    auto engine = make_engine(48000, 2);
    auto sine = [](int t) { return 0.5f * std::sin(6.2831855f * 1000.0f * t / 48000.0f); };
    int t = 0;
    for (; t < 48000; ++t) engine->process_sample(sine(t), sine(t), false);
    float previous = engine->state().transient;
    EXPECT_LT(previous, 1e-12f);
    for (; t < 52800; ++t) {
        engine->process_sample(sine(t), sine(t), false);
        // Non-increasing on every call: the detector only decays.
        ASSERT_LE(engine->state().transient, previous);
        previous = engine->state().transient;
    }
}

// hop is fft_size / 8: 256, 512 and 1024 here. snapshot_ready must stay false for hop - 1 calls,
// turn true on the hop-th call, and stay set until it is cleared.
TEST(ProcessSample, FramesRunEveryHop) {
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        auto engine = make_engine(rate, 2);
        const std::size_t hop = engine->fft_size() / 8;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 1; i < hop; ++i) {
                engine->process_sample(0.1f, 0.1f, false);
                ASSERT_FALSE(engine->snapshot_ready()) << i;
            }
            engine->process_sample(0.1f, 0.1f, false);
            ASSERT_TRUE(engine->snapshot_ready());
            // Cleared so the next round starts from false.
            engine->clear_snapshot_ready();
        }
        // reset restarts the hop count, so the first frame again needs a full hop of calls.
        engine->reset();
        for (std::size_t i = 1; i < hop; ++i) engine->process_sample(0.1f, 0.1f, false);
        EXPECT_FALSE(engine->snapshot_ready());
        // No frame has run since reset, so nothing has been added to the output accumulator.
        for (float v : engine->state().output_accumulator[0]) ASSERT_EQ(v, 0.0f);
        engine->process_sample(0.1f, 0.1f, false);
        EXPECT_TRUE(engine->snapshot_ready());
    }
}

// Reads the slot at write_pos from the input ring and the output accumulator before each call. The
// returned left sample must equal the mix formula applied to those pre-call values.
TEST(ProcessSample, TheTriggeringCallsPairIsFormedBeforeItsFrame) {
    auto engine = make_engine(48000, 2);
    TestSignal signal{Noise{}, 48000};
    const SuppressorState& s = engine->state();
    int frames = 0;
    for (std::size_t t = 0; t < 20000; ++t) {
        const StereoSample x = signal.next();
        const std::size_t p = s.write_pos;
        // True when this call completes a hop and runs a frame.
        const bool triggers = s.hop_counter + 1 == s.hop;
        const float dry = s.input_ring[0][p];
        const float wet = s.output_accumulator[0][p];
        const StereoSample out = engine->process_sample(x.left, x.right, false);
        // Unit mix and gain, no bypass or DELTA: the pair is the formula on the slot as it was.
        ASSERT_EQ(out.left, dry + (wet - dry)) << t;
        if (triggers) {
            ++frames;
            // The frame's last sample lands in the slot just read, for N calls later.
            EXPECT_NE(s.output_accumulator[0][p], 0.0f);
        }
    }
    // The hop is 256 at 48 kHz, so 20000 calls run 78 frames and leave 32 calls over.
    EXPECT_EQ(frames, 20000 / 256);
}

// Peaks are gathered over one hop and then published to the snapshot, which restarts the state's
// running peak at 0.
TEST(ProcessSample, PeaksCoverOneHop) {
    auto engine = make_engine(48000, 2);
    // The right input of -0.2 is smaller in magnitude than the 0.9 at call 10, so the first hop's
    // peak is 0.9.
    for (int i = 0; i < 256; ++i) engine->process_sample(i == 10 ? 0.9f : 0.1f, -0.2f, false);
    EXPECT_EQ(engine->snapshot().input_peak, 0.9f);
    EXPECT_EQ(engine->state().input_peak, 0.0f);
    for (int i = 0; i < 256; ++i) engine->process_sample(0.1f, -0.2f, false);
    // The peak takes both channels' magnitudes: the right's 0.2 beats the left's 0.1.
    EXPECT_EQ(engine->snapshot().input_peak, 0.2f);
    EXPECT_LT(engine->snapshot().output_peak, 1e-5f);  // still inside the latency: rounding only
}

// The pitch tracker is fed only when tone_guard is raised, and it receives the mean of the two
// channels; a mono engine feeds only its left input.
TEST(ProcessSample, PitchTrackerFeed) {
    Settings guarded;
    guarded.tone_guard = 50;
    auto off = make_engine(48000, 2);
    auto opposite = make_engine(48000, 2, guarded);
    auto same = make_engine(48000, 2, guarded);
    auto mono = make_engine(48000, 1, guarded);
    Noise noise;
    for (int t = 0; t < 5000; ++t) {
        const float x = noise.next();
        off->process_sample(x, x, false);
        opposite->process_sample(x, -x, false);
        same->process_sample(x, x, false);
        mono->process_sample(x, 0.7f, false);
    }
    // The default engine's tracker never advanced: its counters and filter state are still zero.
    const PitchTracker& never = off->state().pitch_tracker;
    EXPECT_EQ(never.decimation_counter, 0u);
    EXPECT_EQ(never.ring_pos, 0u);
    EXPECT_EQ(never.lowpass_a.z1, 0.0f);
    for (float v : opposite->state().pitch_tracker.ring) ASSERT_EQ(v, 0.0f);  // mean of x and -x
    // The mean of x and x is x, and mono ignores its 0.7 right input, so both rings match exactly.
    EXPECT_EQ(same->state().pitch_tracker.ring, mono->state().pitch_tracker.ring);
    // Shows the tracker was fed, so the equality above is not between two untouched rings.
    EXPECT_NE(same->state().pitch_tracker.ring_pos, 0u);
}

}  // namespace
}  // namespace korvel
