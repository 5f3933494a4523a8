/*
 * Checks Crossover, whose low and high bands each cascade two sections. The bands' complex
 * responses must add to magnitude 1 at every probe, and each band must be 0.5 at the crossover.
 * The sections must equal the q 0.70710677 cookbook designs with the frequency clamped.
 * set_frequency must change only coefficients, and reset only states.
 */
#include "dsp/crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Returns the complex response rather than the magnitude, because the bands must add with their
// phases for the all-pass check.
std::complex<double> response(const dsp::Biquad& f, double normalised) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * normalised);
    return (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z1 * z1) /
           (1.0 + double(f.a1) * z1 + double(f.a2) * z1 * z1);
}

bool same_coefficients(const dsp::Biquad& a, const dsp::Biquad& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(Crossover, BandsSumToAnAllPass) {
    const struct {
        float rate, hz;
    } cases[] = {
        {48000.0f, 100.0f}, {48000.0f, 1000.0f}, {44100.0f, 5000.0f}, {96000.0f, 20000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, crossover " << c.hz << " Hz");
        const dsp::Crossover x = dsp::Crossover::create(c.rate, c.hz);
        for (const double probe : {0.0, 0.1, 0.5, 1.0, 2.0, 10.0}) {
            // Probes run from DC to ten times the crossover, capped at Nyquist: 20000 Hz at 96 kHz
            // times 10 gives 2.08, held to 0.5.
            const double n = std::min(probe * c.hz / c.rate, 0.5);
            const std::complex<double> low = response(x.low1, n) * response(x.low2, n);
            const std::complex<double> high = response(x.high1, n) * response(x.high2, n);
            EXPECT_NEAR(std::abs(low + high), 1.0, 1e-3) << probe << " x crossover";
        }
        // Each band is 6 dB down at the crossover.
        const double n = c.hz / c.rate;
        EXPECT_NEAR(std::abs(response(x.low1, n) * response(x.low2, n)), 0.5, 5e-4);
        EXPECT_NEAR(std::abs(response(x.high1, n) * response(x.high2, n)), 0.5, 5e-4);
    }
}

TEST(Crossover, SectionsAreTheButterworthCookbookPair) {
    // 30000 Hz is above 0.49 of 48 kHz, so the expected sections are built at 23520 Hz.
    const dsp::Crossover x = dsp::Crossover::create(48000.0f, 30000.0f);
    const dsp::Biquad low = dsp::biquad_lowpass(48000.0f, 0.49f * 48000.0f, 0.70710677f);
    const dsp::Biquad high = dsp::biquad_highpass(48000.0f, 0.49f * 48000.0f, 0.70710677f);
    EXPECT_TRUE(same_coefficients(x.low1, low));
    EXPECT_TRUE(same_coefficients(x.low2, low));
    EXPECT_TRUE(same_coefficients(x.high1, high));
    EXPECT_TRUE(same_coefficients(x.high2, high));
    // The low and high sections at one frequency share their denominator.
    EXPECT_EQ(x.low1.a1, x.high1.a1);
    EXPECT_EQ(x.low1.a2, x.high1.a2);
    for (const dsp::Biquad* s : {&x.low1, &x.low2, &x.high1, &x.high2}) {
        EXPECT_EQ(s->z1, 0.0f);
        EXPECT_EQ(s->z2, 0.0f);
    }
}

TEST(Crossover, RetuningKeepsStatesAndResetKeepsCoefficients) {
    dsp::Crossover x = dsp::Crossover::create(48000.0f, 500.0f);
    for (int i = 0; i < 100; ++i) {
        const float in = i % 3 == 0 ? 1.0f : -0.25f;
        x.low2.process(x.low1.process(in));
        x.high2.process(x.high1.process(in));
    }
    // The copy is taken after 100 samples so the states are nonzero, and retuning can be seen to
    // leave them unchanged.
    const dsp::Crossover before = x;
    x.set_frequency(48000.0f, 2000.0f);
    const dsp::Crossover tuned = dsp::Crossover::create(48000.0f, 2000.0f);
    const dsp::Biquad* now[] = {&x.low1, &x.low2, &x.high1, &x.high2};
    const dsp::Biquad* old[] = {&before.low1, &before.low2, &before.high1, &before.high2};
    const dsp::Biquad* want[] = {&tuned.low1, &tuned.low2, &tuned.high1, &tuned.high2};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_NE(now[s]->z1, 0.0f);
        EXPECT_EQ(now[s]->z1, old[s]->z1);
        EXPECT_EQ(now[s]->z2, old[s]->z2);
        EXPECT_TRUE(same_coefficients(*now[s], *want[s]));
    }
    // now still points into x, so after reset it reads zeroed states beside the 2000 Hz
    // coefficients.
    x.reset();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(now[s]->z1, 0.0f);
        EXPECT_EQ(now[s]->z2, 0.0f);
        EXPECT_TRUE(same_coefficients(*now[s], *want[s]));
    }
}

}  // namespace
