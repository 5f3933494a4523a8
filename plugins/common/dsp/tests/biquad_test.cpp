#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Design {
    float rate, cutoff, q;
};

// The cookbook low-pass in double precision, for comparison with the single-precision design.
dsp::Biquad cookbook_lowpass(double rate, double cutoff, double q) {
    const double w = 2.0 * std::numbers::pi * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    dsp::Biquad f;
    f.b0 = static_cast<float>((1.0 - c) / 2.0 / a0);
    f.b1 = static_cast<float>((1.0 - c) / a0);
    f.b2 = f.b0;
    f.a1 = static_cast<float>(-2.0 * c / a0);
    f.a2 = static_cast<float>((1.0 - alpha) / a0);
    return f;
}

TEST(BiquadLowpass, MatchesCookbookFormulas) {
    const Design designs[] = {
        {48000.0f, 1000.0f, 0.70710677f}, {44100.0f, 1000.0f, 0.70710677f},
        {6000.0f, 1000.0f, 0.70710677f},  {96000.0f, 12000.0f, 2.0f},
        {192000.0f, 150.0f, 0.5f},
    };
    for (const Design& d : designs) {
        SCOPED_TRACE(testing::Message() << d.rate << " Hz, " << d.cutoff << " Hz, Q " << d.q);
        const dsp::Biquad got = dsp::biquad_lowpass(d.rate, d.cutoff, d.q);
        const dsp::Biquad want = cookbook_lowpass(d.rate, d.cutoff, d.q);
        EXPECT_NEAR(got.b0, want.b0, 1e-5f * std::fabs(want.b0) + 1e-7f);
        EXPECT_NEAR(got.b1, want.b1, 1e-5f * std::fabs(want.b1) + 1e-7f);
        EXPECT_EQ(got.b2, got.b0);
        EXPECT_NEAR(got.a1, want.a1, 1e-5f);
        EXPECT_NEAR(got.a2, want.a2, 1e-5f);
        EXPECT_EQ(got.z1, 0.0f);
        EXPECT_EQ(got.z2, 0.0f);
        // Unity gain at DC: (b0 + b1 + b2) / (1 + a1 + a2).
        EXPECT_NEAR((got.b0 + got.b1 + got.b2) / (1.0f + got.a1 + got.a2), 1.0f, 2e-3f);
    }
}

TEST(BiquadLowpass, ClampsTheNormalisedCutoff) {
    const float rate = 48000.0f;
    const auto same = [](const dsp::Biquad& a, const dsp::Biquad& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    EXPECT_TRUE(same(dsp::biquad_lowpass(rate, 30000.0f, 0.7f),
                     dsp::biquad_lowpass(rate, 0.49f * rate, 0.7f)));
    EXPECT_TRUE(
        same(dsp::biquad_lowpass(rate, 0.0f, 0.7f), dsp::biquad_lowpass(rate, 1e-5f * rate, 0.7f)));
}

TEST(Biquad, RunsTransposedDirectFormTwo) {
    dsp::Biquad f = dsp::biquad_lowpass(48000.0f, 2000.0f, 0.70710677f);
    // Direct form I on the same coefficients gives the same output sequence.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 64; ++n) {
        const float x = n == 0 ? 1.0f : (n % 7 == 0 ? -0.5f : 0.0f);
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        EXPECT_NEAR(f.process(x), y, 1e-6) << "sample " << n;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    f.clear();
    EXPECT_EQ(f.z1, 0.0f);
    EXPECT_EQ(f.z2, 0.0f);
    EXPECT_NE(f.b0, 0.0f);
}

}  // namespace
