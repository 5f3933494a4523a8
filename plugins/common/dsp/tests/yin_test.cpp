#include "dsp/yin.h"
#include "yin_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace {

std::vector<float> sine(float rate, float hz, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / rate);
    }
    return x;
}

TEST(Yin, FindsSinesAcrossTheRange) {
    const float rate = 6000.0f;
    for (float hz : {40.0f, 82.41f, 110.0f, 220.0f, 329.6f, 440.0f}) {
        SCOPED_TRACE(hz);
        dsp::YinDetector yin(200);
        const dsp::PitchEstimate p = yin.detect(sine(rate, hz, 1024), rate, 30.0f, 500.0f);
        ASSERT_TRUE(p.found);
        EXPECT_NEAR(p.frequency_hz, hz, hz * 0.01f);
        EXPECT_GT(p.clarity, 0.95f);
        EXPECT_LE(p.clarity, 1.0f);
    }
}

TEST(Yin, SilenceAndTooShortBlocksGiveNoPitch) {
    dsp::YinDetector yin(200);
    EXPECT_FALSE(yin.detect(std::vector<float>(1024, 0.0f), 6000.0f, 30.0f, 500.0f).found);
    EXPECT_FALSE(yin.detect(std::vector<float>(1024, 1e-6f), 6000.0f, 30.0f, 500.0f).found);
    // tau_max = 200: W = L - 201 must reach 200.
    struct Case {
        std::size_t length;
        bool analysed;
    };
    for (const Case c : {Case{402, true}, Case{401, true}, Case{400, false}, Case{100, false}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(yin.detect(sine(6000.0f, 100.0f, c.length), 6000.0f, 30.0f, 500.0f).found,
                  c.analysed);
    }
}

TEST(Yin, ImpulseTrainGivesItsPeriodWithFullClarity) {
    // An impulse train of period 50: cmnd is exactly 0 at lag 50.
    std::vector<float> x(1024, 0.0f);
    for (std::size_t i = 0; i < x.size(); i += 50) x[i] = 1.0f;
    dsp::YinDetector yin(200);
    const dsp::PitchEstimate p = yin.detect(x, 6000.0f, 30.0f, 500.0f);
    ASSERT_TRUE(p.found);
    EXPECT_NEAR(p.frequency_hz, 6000.0f / 50.0f, 0.05f);
    EXPECT_EQ(p.clarity, 1.0f);
}

TEST(Yin, DegenerateRangesStayInsideTheScratch) {
    dsp::YinDetector yin(200);
    const std::vector<float> x = sine(6000.0f, 100.0f, 1024);
    // max_hz 0 or tiny makes the shortest lag saturate; it must read nothing out of bounds.
    for (float max_hz : {0.0f, 1e-30f, 1e-3f}) {
        SCOPED_TRACE(max_hz);
        EXPECT_FALSE(yin.detect(x, 6000.0f, 30.0f, max_hz).found);
    }
    EXPECT_FALSE(yin.detect(x, 6000.0f, 0.0f, 0.0f).found);
    EXPECT_FALSE(yin.detect(x, 6000.0f, 400.0f, 450.0f).found);  // tau_max <= tau_min + 2
}

TEST(Yin, NonFiniteOrHugeBlocksNeverReportANumberlessPitch) {
    dsp::YinDetector yin(200);
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> blocks;
    blocks.push_back(std::vector<float>(1024, inf));
    blocks.push_back(sine(6000.0f, 100.0f, 1024, 1e30f));
    std::vector<float> spiked = sine(6000.0f, 100.0f, 1024);
    spiked[10] = inf;
    spiked[500] = -inf;
    blocks.push_back(spiked);
    // Every difference of the first two overflows, so no lag holds a number.
    EXPECT_FALSE(yin.detect(blocks[0], 6000.0f, 30.0f, 500.0f).found);
    EXPECT_FALSE(yin.detect(blocks[1], 6000.0f, 30.0f, 500.0f).found);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const dsp::PitchEstimate p = yin.detect(blocks[i], 6000.0f, 30.0f, 500.0f);
        if (p.found) {
            EXPECT_TRUE(std::isfinite(p.frequency_hz));
            EXPECT_TRUE(p.clarity >= 0.0f && p.clarity <= 1.0f);
        }
    }
}

// The smallest cumulative-mean-normalised difference over the searched lags, computed in double
// precision straight from the detector's definition.
double smallest_normalised_difference(const std::vector<float>& x, double rate, double min_hz,
                                      double max_hz, std::size_t max_lag) {
    const std::size_t longest = std::min<std::size_t>(std::ceil(rate / min_hz), max_lag);
    const std::size_t shortest = std::max<std::size_t>(std::floor(rate / max_hz), 2);
    const std::size_t window = x.size() - longest - 1;
    double running = 0.0, smallest = 1e300;
    for (std::size_t lag = 1; lag < longest; ++lag) {
        double d = 0.0;
        for (std::size_t j = 0; j < window; ++j)
            d += (double(x[j]) - x[j + lag]) * (x[j] - x[j + lag]);
        running += d;
        if (lag >= shortest) smallest = std::min(smallest, d * lag / running);
    }
    return smallest;
}

// With no lag under the absolute threshold the best lag still counts up to 0.35: a sine buried
// deeper and deeper in noise is reported exactly while its best value stays at or below 0.35.
TEST(Yin, FallbackReportsAPitchOnlyUpTo035) {
    int found_fallback = 0, below = 0, above = 0;
    for (int step = 0; step <= 60; ++step) {
        const float noise = 0.2f + 0.01f * step;
        std::vector<float> x = sine(6000.0f, 150.0f, 1024);
        std::uint32_t state = 99;
        for (float& v : x) {
            state = state * 1664525u + 1013904223u;
            v += noise * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
        const double best = smallest_normalised_difference(x, 6000.0, 30.0, 500.0, 200);
        if (std::fabs(best - 0.35) < 0.002) continue;  // too close to tell float from double
        SCOPED_TRACE(::testing::Message() << "noise " << noise << ", best " << best);
        dsp::YinDetector yin(200);
        EXPECT_EQ(yin.detect(x, 6000.0f, 30.0f, 500.0f).found, best <= 0.35);
        found_fallback += best >= 0.15 && best <= 0.35;
        below += best > 0.33 && best < 0.35;
        above += best > 0.35 && best < 0.37;
    }
    // The noise levels reach both sides of the gate closely.
    EXPECT_GE(found_fallback, 5);
    EXPECT_GE(below, 1);
    EXPECT_GE(above, 1);
}

// The lag-blocked kernels must give each lag's sum bit for bit as the plain loop adds it, for
// lag counts that fill every block size and leave remainders.
TEST(Yin, BlockedDifferencesEqualThePlainLoop) {
    std::vector<float> x(1200);
    std::uint32_t state = 7;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    const bool avx2 = __builtin_cpu_supports("avx2");
    for (std::size_t last : {1u, 3u, 4u, 7u, 15u, 16u, 17u, 31u, 33u, 40u, 201u, 401u}) {
        for (std::size_t window : {1u, 5u, 202u, 700u}) {
            std::vector<float> plain(last + 1, 0.0f), narrow(last + 1, 0.0f), wide(last + 1, 0.0f);
            for (std::size_t tau = 1; tau <= last; ++tau) {
                for (std::size_t j = 0; j < window; ++j) {
                    const float diff = x[j] - x[j + tau];
                    plain[tau] += diff * diff;
                }
            }
            dsp::yin_differences_sse2(x.data(), window, last, narrow.data());
            EXPECT_EQ(std::memcmp(plain.data(), narrow.data(), plain.size() * 4), 0) << last;
            if (avx2) {
                dsp::yin_differences_avx2(x.data(), window, last, wide.data());
                EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * 4), 0) << last;
            }
        }
    }
}

}  // namespace
