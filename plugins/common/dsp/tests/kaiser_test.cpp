/*
 * Checks the window helpers: hann_window is the periodic Hann, and bessel_i0 agrees with
 * std::cyl_bessel_i to 2e-7 relative and is even. kaiser_halfband gives 2c + 1 symmetric taps of a
 * half-band sinc.
 */
#include "dsp/kaiser.h"
#include "dsp/hann_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

TEST(HannWindow, IsPeriodic) {
    const std::vector<float> four = dsp::hann_window(4);
    ASSERT_EQ(four.size(), 4u);
    // The periodic Hann is 0.5 (1 − cos(2πi / n)): n = 4 gives 0, 0.5, 1, 0.5, so the last sample
    // is not zero.
    const float want[] = {0.0f, 0.5f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i], want[i], 1e-7f) << i;

    for (const std::size_t n : {std::size_t{64}, std::size_t{480}, std::size_t{1023}}) {
        SCOPED_TRACE(n);
        const std::vector<float> w = dsp::hann_window(n);
        ASSERT_EQ(w.size(), n);
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_GT(w[n - 1], 0.0f);
        // Periodic symmetry pairs w[i] with w[n − i], and the sum is n / 2, for example 240 for n
        // = 480.
        for (std::size_t i = 1; i < n; ++i) EXPECT_NEAR(w[i], w[n - i], 1e-6f) << i;
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), n * 0.5, n * 1e-6);
    }
    EXPECT_TRUE(dsp::hann_window(0).empty());
}

TEST(BesselI0, MatchesTheStandardLibrary) {
    for (const float x : {0.0f, 0.25f, 1.0f, 2.5f, 4.5f, 9.0f, 12.0f, 20.0f, 25.0f}) {
        SCOPED_TRACE(x);
        const double want = std::cyl_bessel_i(0.0, static_cast<double>(x));
        EXPECT_NEAR(dsp::bessel_i0(x), want, want * 2e-7);
    }
    EXPECT_EQ(dsp::bessel_i0(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(dsp::bessel_i0(9.0f), 1093.5884f);
    EXPECT_EQ(dsp::bessel_i0(-3.0f), dsp::bessel_i0(3.0f));
}

TEST(KaiserHalfband, IsAWindowedHalfBandSinc) {
    for (const std::size_t c : {std::size_t{11}, std::size_t{31}}) {
        SCOPED_TRACE(c);
        // 1093.5884 is the value checked above for bessel_i0(9).
        const std::vector<float> h = dsp::kaiser_halfband(c, 1093.5884f);
        ASSERT_EQ(h.size(), 2 * c + 1);
        EXPECT_NEAR(h[c], 0.5f, 1e-6f);
        for (std::size_t t = 1; t <= c; ++t) {
            EXPECT_EQ(h[c - t], h[c + t]) << t;
            // A half-band sinc is zero at every even offset from its centre tap of 0.5.
            if (t % 2 == 0) {
                EXPECT_NEAR(h[c + t], 0.0f, 1e-7f) << t;
            }
        }
        EXPECT_LT(h[0], 0.0f);
        EXPECT_GT(h[0], -1e-3f);
    }
    // One tap: the centre alone, not 0 / 0 in the window.
    const std::vector<float> one = dsp::kaiser_halfband(0, 1093.5884f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 0.5f, 1e-6f);
}

}  // namespace
