/*
 * Checks k_weighting's two double-precision stages, a shelf and a high-pass. At 48 kHz their
 * coefficients must match the tabled reference values to 1e-12, and at each rate from 44.1 to 192
 * kHz their combined curve must keep its key gains.
 */
#include "dsp/k_weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// The same evaluation as the other filter tests use, but Biquad64 coefficients are already double.
std::complex<double> response(const dsp::Biquad64& f, double normalised) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * normalised);
    return (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
}

// The cascade's gain is the product of the two stage responses, taken in dB.
double gain_db(const dsp::KWeighting& k, double hz, double rate) {
    return 20.0 *
           std::log10(std::abs(response(k.shelf, hz / rate) * response(k.high_pass, hz / rate)));
}

// Stored coefficients are compared directly rather than through a response, so any difference in
// the design formulas shows.
TEST(KWeighting, MatchesTheStandardsCoefficientsAt48k) {
    const dsp::KWeighting k = dsp::k_weighting(48000.0f);
    const struct {
        const char* name;
        double got, want;
    } cases[] = {
        {"shelf b0", k.shelf.b0, 1.53512485958697},
        {"shelf b1", k.shelf.b1, -2.69169618940638},
        {"shelf b2", k.shelf.b2, 1.19839281085285},
        {"shelf a1", k.shelf.a1, -1.69065929318241},
        {"shelf a2", k.shelf.a2, 0.73248077421585},
        {"high-pass a1", k.high_pass.a1, -1.99004745483398},
        {"high-pass a2", k.high_pass.a2, 0.99007225036621},
        {"high-pass b0", k.high_pass.b0, 1.0},
        {"high-pass b1", k.high_pass.b1, -2.0},
        {"high-pass b2", k.high_pass.b2, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-12) << c.name;
    for (const dsp::Biquad64* s : {&k.shelf, &k.high_pass}) {
        EXPECT_EQ(s->z1, 0.0);
        EXPECT_EQ(s->z2, 0.0);
    }
}

TEST(KWeighting, KeepsItsCurveAtEveryRate) {
    // +0.691 dB at 997 Hz is what the loudness formula's -0.691 offsets; the shelf tops out near
    // +4 dB and the high-pass takes the lows. Away from 48 kHz the recomputed stages drift a
    // little.
    for (const float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        const dsp::KWeighting k = dsp::k_weighting(rate);
        EXPECT_NEAR(gain_db(k, 997.0, rate), 0.691, rate == 48000.0f ? 0.0005 : 0.03);
        EXPECT_NEAR(gain_db(k, 16000.0, rate), 4.0, 0.1);
        EXPECT_LT(gain_db(k, 20.0, rate), -10.0);
        // The high-pass numerator sums to zero, so its response at DC is exactly zero at every
        // rate.
        EXPECT_EQ(std::abs(response(k.high_pass, 0.0)), 0.0);
    }
}

}  // namespace
