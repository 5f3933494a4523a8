// The engine's output, sample for sample and curve for curve, against hashes of renders made by
// the engine before its speed work: every change that is meant to keep the output must keep
// these bits. The renders assume an x86-64 processor with AVX2 (FFTW's plans pick their vector
// code by processor, and so may round differently elsewhere); they hold with AVX-512 too.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "engine_test_util.h"

namespace korvel {
namespace {

using testing::Noise;

// FNV-1a over the bytes of everything fed to it.
struct Hash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    void add(float v) { bytes(&v, sizeof v); }
    void add(const DisplayCurve& c) { bytes(c.data(), sizeof c); }
};

// Noise, two gliding resonances, a harmonic tone for the pitch tracker, bursts, a silent stretch
// and a few invalid samples; the channels differ.
struct Signal {
    Noise noise;
    float rate;
    std::size_t t = 0;
    StereoSample next() {
        const double time = static_cast<double>(t) / rate;
        const std::size_t n = t++;
        const double glide = 900.0 + 700.0 * time;
        const float r1 = 0.3f * static_cast<float>(std::sin(6.283185307179586 * glide * time));
        const float r2 = 0.15f * static_cast<float>(std::sin(6.283185307179586 * 4200.0 * time));
        float tone = 0.0f;
        for (int h = 1; h <= 5; ++h) {
            tone += 0.08f / static_cast<float>(h) *
                    static_cast<float>(std::sin(6.283185307179586 * 220.0 * h * time));
        }
        const bool burst = (n / static_cast<std::size_t>(rate / 16.0f)) % 7 == 3;
        const float gain = burst ? 3.0f : 1.0f;
        float left = gain * (0.05f * noise.next() + r1 + tone) + r2;
        float right = gain * (0.05f * noise.next() + 0.7f * r1 + tone) - 0.5f * r2;
        if (time > 0.27 && time < 0.3) left = right = 0.0f;
        if (n == 5000) left = std::numeric_limits<float>::quiet_NaN();
        if (n == 7001) right = std::numeric_limits<float>::infinity();
        if (n == 9000) left = 100.0f;
        return {left, right};
    }
};

enum class Run { Plain, ChangeAndReset };

struct Variant {
    const char* name;
    Settings settings;
    Run run;
};

Settings guarded_hard() {
    Settings s;
    s.tone_guard = 80.0f;
    s.knee = Knee::Hard;
    s.sharpness = 80.0f;
    s.depth = 12.0f;
    s.threshold = 0.0f;
    return s;
}

Settings focused_band() {
    Settings s;
    s.focus[0] = {1200.0f, 0.8f, 9.0f, true};
    s.focus[2] = {5000.0f, 0.2f, -12.0f, true};
    s.low = 500.0f;
    s.high = 8000.0f;
    s.ratio = 4.0f;
    s.mix = 70.0f;
    s.output = -3.0f;
    s.transient_guard = 0.0f;
    s.release = 300.0f;
    return s;
}

Settings extreme(float sharpness) {
    Settings s;
    s.sharpness = sharpness;
    s.depth = 20.0f;
    s.attack = 1.0f;
    s.release = 20.0f;
    s.tone_guard = 40.0f;
    s.transient_guard = 100.0f;
    return s;
}

const Variant kVariants[] = {
    {"defaults", Settings{}, Run::Plain},
    {"tone guard, hard knee", guarded_hard(), Run::Plain},
    {"focus, band limits", focused_band(), Run::Plain},
    {"sharpness 0", extreme(0.0f), Run::Plain},
    {"sharpness 100", extreme(100.0f), Run::Plain},
    {"change and reset", Settings{}, Run::ChangeAndReset},
};

struct Render {
    std::uint64_t output;
    std::uint64_t curves;
};

Render render(float rate, std::uint32_t channels, const Variant& v, double seconds) {
    auto engine = testing::make_engine(rate, channels, v.settings);
    Signal signal{Noise{}, rate};
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    Hash output, curves;
    for (std::size_t t = 0; t < n; ++t) {
        bool delta = false;
        if (v.run == Run::ChangeAndReset) {
            if (t == n * 3 / 10) {
                EXPECT_TRUE(engine->apply_settings(guarded_hard()).ok());
            }
            if (t == n / 2) {
                EXPECT_TRUE(engine->apply_settings(focused_band()).ok());
            }
            if (t == n * 7 / 10) engine->reset();
            delta = t > n * 8 / 10 && t < n * 9 / 10;
        }
        const StereoSample in = signal.next();
        const StereoSample out = engine->process_sample(in.left, in.right, delta);
        output.add(out.left);
        output.add(out.right);
        if (engine->snapshot_ready()) {
            const Snapshot& s = engine->snapshot();
            for (const DisplayCurve* c : {&s.spectrum_db, &s.smoothed_db, &s.baseline_db, &s.cut_db,
                                          &s.focus_db, &s.tone_protection}) {
                curves.add(*c);
            }
            for (float f : {s.pitch_hz, s.input_peak, s.output_peak, s.transient}) curves.add(f);
            engine->clear_snapshot_ready();
        }
    }
    return {output.value, curves.value};
}

struct Golden {
    float rate;
    std::uint32_t channels;
    std::size_t variant;
    Render want;
};

#include "output_goldens.inc"

// Under the sanitizers the engine runs many times slower: a shorter render there, with its own
// goldens.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(OutputGolden, RendersMatchThoseOfTheEngineBeforeItsSpeedWork) {
    // The hashes hold only where FFTW picks the same vector code as where they were made.
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "the hashes hold on processors with AVX2";
    }
    const unsigned int mxcsr = _mm_getcsr();
    _mm_setcsr(mxcsr | 0x8040);  // flush to zero, denormals are zero: as the plug-in runs it
    const double seconds = kSanitized ? kShortSeconds : kLongSeconds;
    for (const Golden& g : kSanitized ? std::span<const Golden>(kShortGoldens)
                                      : std::span<const Golden>(kLongGoldens)) {
        const Variant& v = kVariants[g.variant];
        SCOPED_TRACE(::testing::Message() << g.rate << " Hz, " << g.channels << " ch, " << v.name);
        const Render got = render(g.rate, g.channels, v, seconds);
        EXPECT_EQ(got.output, g.want.output);
        EXPECT_EQ(got.curves, g.want.curves);
        if (got.output != g.want.output || got.curves != g.want.curves) {
            std::printf("    {%.1ff, %u, %zu, {0x%016llxull, 0x%016llxull}},\n", g.rate, g.channels,
                        g.variant, static_cast<unsigned long long>(got.output),
                        static_cast<unsigned long long>(got.curves));
        }
    }
    _mm_setcsr(mxcsr);
}

}  // namespace
}  // namespace korvel
