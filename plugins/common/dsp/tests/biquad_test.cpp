#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

struct Design {
    float rate, cutoff, q;
};

// The cookbook low-pass in double precision, for comparison with the single-precision design.
dsp::Biquad cookbook_lowpass(double rate, double cutoff, double q) {
    // w is the cutoff in radians per sample: 1000 Hz at 48 kHz gives about 0.1309, and with q
    // 0.7071, alpha = sin(w) / (2q) comes to about 0.0923.
    const double w = 2.0 * std::numbers::pi * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    dsp::Biquad f;
    // Every coefficient is divided by a0 so the denominator's leading term is 1, which matches a
    // section that stores only a1 and a2.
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
        // The absolute 1e-7 term keeps the check usable when b0 is tiny: 150 Hz at 192 kHz gives w
        // near 0.0049 and b0 near w² / 4, about 6e-6.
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

// Cutoffs are held to between 1e-5 and 0.49 of the rate: at 48 kHz, 30000 Hz designs the same
// section as 23520 Hz, and 0 Hz the same as 0.48 Hz.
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
        // The input is a unit impulse followed by -0.5 at every seventh sample, so the state
        // carries both decaying and fresh signal.
        const float x = n == 0 ? 1.0f : (n % 7 == 0 ? -0.5f : 0.0f);
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        EXPECT_NEAR(f.process(x), y, 1e-6) << "sample " << n;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    // clear zeroes only the state; the nonzero b0 afterwards shows the coefficients survive it.
    f.clear();
    EXPECT_EQ(f.z1, 0.0f);
    EXPECT_EQ(f.z2, 0.0f);
    EXPECT_NE(f.b0, 0.0f);
}

}  // namespace

namespace {

enum class Kind { LowPass, HighPass, Peaking };

dsp::Biquad design(Kind kind, float rate, float hz, float q, float gain_db) {
    switch (kind) {
        case Kind::LowPass:
            return dsp::biquad_lowpass(rate, hz, q);
        case Kind::HighPass:
            return dsp::biquad_highpass(rate, hz, q);
        case Kind::Peaking:
            return dsp::biquad_peaking(rate, hz, q, gain_db);
    }
    // Reached only for a value outside the three enumerators, giving a default-constructed
    // section.
    return {};
}

// |H| of the section's float coefficients at a normalised frequency, evaluated in double.
double magnitude(const dsp::Biquad& f, double normalised) {
    // z1 is e^(-j2πf) for normalised frequency f, so f = 0 is DC and 0.5 is Nyquist; numerator and
    // denominator are the section's polynomials in z1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * normalised);
    const std::complex<double> num = double(f.b0) + double(f.b1) * z1 + double(f.b2) * z1 * z1;
    const std::complex<double> den = 1.0 + double(f.a1) * z1 + double(f.a2) * z1 * z1;
    return std::abs(num / den);
}

double db(double x) {
    return 20.0 * std::log10(x);
}

struct Identity {
    Kind kind;
    float rate, hz, q, gain_db;
    double at_f0_db, at_dc_db, at_nyquist_db;  // NAN where the gain has no fixed value
};

TEST(CookbookDesigns, KeepTheCookbookIdentities) {
    // The cookbook low- and high-pass have |H(f0)| = q; the peaking section reaches its gain at f0
    // and is unity at DC and Nyquist.
    const double none = NAN;
    const Identity cases[] = {
        {Kind::LowPass, 48000.0f, 1000.0f, 0.70710677f, 0.0f, db(0.70710677), 0.0, none},
        {Kind::LowPass, 44100.0f, 150.0f, 4.0f, 0.0f, db(4.0), 0.0, none},
        {Kind::HighPass, 48000.0f, 1000.0f, 0.70710677f, 0.0f, db(0.70710677), none, 0.0},
        {Kind::HighPass, 96000.0f, 80.0f, 0.5f, 0.0f, db(0.5), none, 0.0},
        {Kind::HighPass, 44100.0f, 12000.0f, 2.0f, 0.0f, db(2.0), none, 0.0},
        {Kind::Peaking, 48000.0f, 1000.0f, 1.0f, 6.0f, 6.0, 0.0, 0.0},
        {Kind::Peaking, 48000.0f, 250.0f, 4.0f, -12.0f, -12.0, 0.0, 0.0},
        {Kind::Peaking, 192000.0f, 5000.0f, 0.3f, 18.0f, 18.0, 0.0, 0.0},
        {Kind::Peaking, 44100.0f, 3000.0f, 0.7f, 0.0f, 0.0, 0.0, 0.0},
    };
    for (const Identity& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << ": " << c.rate << " Hz, " << c.hz
                                        << " Hz, q " << c.q << ", " << c.gain_db << " dB");
        const dsp::Biquad f = design(c.kind, c.rate, c.hz, c.q, c.gain_db);
        EXPECT_EQ(f.z1, 0.0f);
        EXPECT_EQ(f.z2, 0.0f);
        // f0 is hz / rate; 0.005 dB leaves room for coefficients rounded to float.
        EXPECT_NEAR(db(magnitude(f, c.hz / c.rate)), c.at_f0_db, 0.005);
        if (!std::isnan(c.at_dc_db)) {
            EXPECT_NEAR(db(magnitude(f, 0.0)), c.at_dc_db, 1e-4);
        }
        if (!std::isnan(c.at_nyquist_db)) {
            EXPECT_NEAR(db(magnitude(f, 0.5)), c.at_nyquist_db, 1e-3);
        }
        if (c.kind == Kind::HighPass) {
            // b0 + b1 + b2 is the numerator at DC, so an exact zero means the high-pass fully
            // blocks DC; the float values are summed in double.
            EXPECT_EQ(double(f.b0) + f.b1 + f.b2, 0.0);
        }
    }
}

TEST(CookbookDesigns, PeakingAtZeroGainIsAUnitySection) {
    for (const float hz : {1.0f, 100.0f, 1000.0f, 15000.0f, 30000.0f}) {
        SCOPED_TRACE(hz);
        const dsp::Biquad f = dsp::biquad_peaking(48000.0f, hz, 0.9f, 0.0f);
        // At 0 dB gain the numerator equals the denominator, so the section passes input unchanged
        // at every frequency: b0 is exactly 1, and b1 and b2 are identical to a1 and a2.
        EXPECT_EQ(f.b0, 1.0f);
        EXPECT_EQ(f.b1, f.a1);
        EXPECT_EQ(f.b2, f.a2);
    }
}

TEST(CookbookDesigns, ClampTheNormalisedFrequency) {
    const auto same = [](const dsp::Biquad& a, const dsp::Biquad& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    for (const Kind kind : {Kind::HighPass, Kind::Peaking}) {
        SCOPED_TRACE(int(kind));
        EXPECT_TRUE(same(design(kind, 48000.0f, 30000.0f, 0.7f, 3.0f),
                         design(kind, 48000.0f, 0.49f * 48000.0f, 0.7f, 3.0f)));
        EXPECT_TRUE(same(design(kind, 48000.0f, 0.0f, 0.7f, 3.0f),
                         design(kind, 48000.0f, 1e-5f * 48000.0f, 0.7f, 3.0f)));
    }
}

// Single-precision arithmetic puts 1 + a1 + a2, of the order w², below a float's step near 1 at
// the bottom of the range: sections came out silent, with a wrong DC gain, or unstable.
TEST(CookbookDesigns, StayStableWithTheirDcGainOverTheWholeRange) {
    // Fixed points at the clamp bounds 0, 1e-5 and 0.49 and near the low end, then a 401-point
    // logarithmic sweep whose last point is 1e-5 × 49000 = 0.49.
    std::vector<float> normalised = {0.0f, 1e-5f, 2.08e-5f, 4.2e-5f, 6.3e-5f, 1.04e-4f, 0.49f};
    for (int i = 0; i <= 400; ++i) normalised.push_back(1e-5f * std::pow(49000.0f, i / 400.0f));
    const struct {
        Kind kind;
        float gain_db;
    } designs[] = {{Kind::LowPass, 0.0f},
                   {Kind::HighPass, 0.0f},
                   {Kind::Peaking, 12.0f},
                   {Kind::Peaking, -12.0f},
                   {Kind::Peaking, 0.0f}};
    // 5 designs × 4 q values × 3 rates × 408 frequencies give 24480 checked sections; ASSERT stops
    // at the first failure, so the trace names it.
    for (const auto& d : designs) {
        for (const float q : {0.3f, 0.70710677f, 2.0f, 10.0f}) {
            for (const float rate : {44100.0f, 48000.0f, 192000.0f}) {
                for (const float n : normalised) {
                    const float hz = n * rate;
                    SCOPED_TRACE(testing::Message() << int(d.kind) << " " << d.gain_db << " dB, q "
                                                    << q << ", " << rate << " Hz, " << hz << " Hz");
                    const dsp::Biquad f = design(d.kind, rate, hz, q, d.gain_db);
                    // The stability triangle, on the float coefficients themselves.
                    ASSERT_LT(std::fabs(f.a2), 1.0f);
                    ASSERT_LT(std::fabs(double(f.a1)), 1.0 + f.a2);
                    const double num = double(f.b0) + f.b1 + f.b2;
                    const double den = 1.0 + double(f.a1) + f.a2;
                    if (d.kind == Kind::HighPass) {
                        // The high-pass must be exactly zero at DC; the other designs, peaking
                        // included, must have a DC gain num / den within 1e-5 of unity.
                        ASSERT_EQ(num, 0.0);
                    } else {
                        ASSERT_NEAR(num / den, 1.0, 1e-5);
                    }
                }
            }
        }
    }
}

TEST(CookbookDesigns, LowCutoffSectionsRunBoundedAndAlive) {
    // At 48 kHz: a 0 Hz low-pass passes DC, a 1 Hz high-pass stays bounded on a DC step.
    dsp::Biquad low = dsp::biquad_lowpass(48000.0f, 0.0f, 0.70710677f);
    // A 0 Hz low-pass is designed at the 0.48 Hz floor; a million samples is about 21 seconds of a
    // DC step at 48 kHz.
    dsp::Biquad high = dsp::biquad_highpass(48000.0f, 1.0f, 0.70710677f);
    float peak_low = 0.0f;
    float peak_high = 0.0f;
    for (int i = 0; i < 1000000; ++i) {
        peak_low = std::max(peak_low, std::fabs(low.process(1.0f)));
        peak_high = std::max(peak_high, std::fabs(high.process(1.0f)));
    }
    // A peak_low above 0.1 shows the low-pass is not silent, and both peaks under 2 show neither
    // section diverged.
    EXPECT_GT(peak_low, 0.1f);
    EXPECT_LT(peak_low, 2.0f);
    EXPECT_TRUE(std::isfinite(high.z1) && std::isfinite(high.z2));
    EXPECT_LT(peak_high, 2.0f);
}

}  // namespace
