/*
 * Checks the state-variable filter designs by running each coefficient set through a reference
 * trapezoidal filter, taking the impulse response to the frequency domain and comparing the gain
 * in decibels at chosen probe frequencies. A second test pins the edge cases: a gain of 0 dB gives
 * the pass-through mix exactly, a Q at or below zero acts as 0.001, and frequencies are clamped to
 * a fraction of the sample rate.
 */
#include "dsp/svf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

// The trapezoidal state-variable filter these coefficients drive, run on an impulse; |H| from the
// impulse response's transform.
double gain_db(const dsp::SvfCoefficients& f, double normalised) {
    double ic1 = 0.0, ic2 = 0.0;
    std::complex<double> sum = 0.0;
    // 2^15 samples of impulse response are summed, and the tested responses must have died away by
    // then for the 0.01 dB tolerances to hold.
    for (int i = 0; i < 1 << 15; ++i) {
        const double v0 = i == 0 ? 1.0 : 0.0;
        const double v3 = v0 - ic2;
        const double v1 = f.a1 * ic1 + f.a2 * v3;
        const double v2 = ic2 + f.a2 * ic1 + f.a3 * v3;
        // Trapezoidal integrator update: each state becomes twice the new output minus the old
        // state.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        // m0, m1 and m2 weight the input and the two computed outputs, so the coefficient set
        // alone decides the filter type.
        const double y = f.m0 * v0 + f.m1 * v1 + f.m2 * v2;
        sum += y * std::polar(1.0, -2.0 * std::numbers::pi * normalised * i);
    }
    // A response of exactly zero gives minus infinity here, which still passes the below −100 dB
    // check.
    return 20.0 * std::log10(std::abs(sum));
}

struct Probe {
    double normalised;
    double want_db;
};

struct Case {
    const char* name;
    std::function<dsp::SvfCoefficients()> make;
    std::vector<Probe> probes;
};

TEST(Svf, DesignsHaveTheirResponses) {
    const float r = 48000.0f;
    // 1 kHz at 48 kHz is about 0.0208 cycles per sample, the frequency every case is designed
    // around.
    const double f0 = 1000.0 / 48000.0;
    // At the cutoff, the low-pass with Q = 1/√2 is 3.01 dB down and the high-pass with Q = 2 has
    // gain Q, 20·log10(2) = 6.02 dB. The bell reaches its full gain there, and the 6 dB shelf
    // reaches half of it, 3 dB.
    const Case cases[] = {
        {"low-pass",
         [&] { return dsp::svf_lowpass(r, 1000.0f, 0.70710677f); },
         {{0.0, 0.0}, {f0, -3.0103}, {0.5, -400.0}}},
        {"high-pass",
         [&] { return dsp::svf_highpass(r, 1000.0f, 2.0f); },
         {{0.0, -400.0}, {f0, 6.0206}, {0.5, 0.0}}},
        {"all-pass",
         [&] { return dsp::svf_allpass(r, 1000.0f, 0.9f); },
         {{0.0, 0.0}, {f0, 0.0}, {0.2, 0.0}, {0.5, 0.0}}},
        {"bell boost",
         [&] { return dsp::svf_bell(r, 1000.0f, 1.5f, 9.0f); },
         {{0.0, 0.0}, {f0, 9.0}, {0.5, 0.0}}},
        {"bell cut",
         [&] { return dsp::svf_bell(r, 1000.0f, 0.5f, -6.0f); },
         {{0.0, 0.0}, {f0, -6.0}, {0.5, 0.0}}},
        {"high shelf",
         [&] { return dsp::svf_high_shelf(r, 1000.0f, 0.70710677f, 6.0f); },
         {{0.0, 0.0}, {f0, 3.0}, {0.5, 6.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dsp::SvfCoefficients f = c.make();
        for (const Probe& p : c.probes) {
            const double got = gain_db(f, p.normalised);
            // A wanted −400 dB marks a zero of the response (low-pass at Nyquist, high-pass at
            // DC), where only a drop below −100 dB is required.
            if (p.want_db <= -400.0) {
                EXPECT_LT(got, -100.0) << "at " << p.normalised;
            } else {
                EXPECT_NEAR(got, p.want_db, 0.01) << "at " << p.normalised;
            }
        }
    }
}

TEST(Svf, ZeroGainAndQEdges) {
    const dsp::SvfCoefficients bell = dsp::svf_bell(48000.0f, 1000.0f, 0.7f, 0.0f);
    EXPECT_EQ(bell.m0, 1.0f);
    EXPECT_EQ(bell.m1, 0.0f);
    EXPECT_EQ(bell.m2, 0.0f);
    const dsp::SvfCoefficients shelf = dsp::svf_high_shelf(48000.0f, 1000.0f, 0.7f, 0.0f);
    EXPECT_EQ(shelf.m0, 1.0f);
    EXPECT_EQ(shelf.m1, 0.0f);
    EXPECT_EQ(shelf.m2, 0.0f);

    const auto same = [](const dsp::SvfCoefficients& a, const dsp::SvfCoefficients& b) {
        return a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3 && a.m0 == b.m0 && a.m1 == b.m1 &&
               a.m2 == b.m2;
    };
    // A Q of 0 or −1 must give exactly the coefficients of Q = 0.001.
    for (const float q : {0.0f, -1.0f}) {
        SCOPED_TRACE(q);
        EXPECT_TRUE(same(dsp::svf_lowpass(48000.0f, 1000.0f, q),
                         dsp::svf_lowpass(48000.0f, 1000.0f, 0.001f)));
    }
    // Frequencies clamp to [1e-6, 0.49] of the rate.
    EXPECT_TRUE(same(dsp::svf_highpass(48000.0f, 0.0f, 0.7f),
                     dsp::svf_highpass(48000.0f, 1e-6f * 48000.0f, 0.7f)));
    // 40 kHz lies above 0.49 × 48 kHz = 23.52 kHz, so it must design exactly the same filter as
    // 23.52 kHz.
    EXPECT_TRUE(same(dsp::svf_allpass(48000.0f, 40000.0f, 0.7f),
                     dsp::svf_allpass(48000.0f, 0.49f * 48000.0f, 0.7f)));
}

}  // namespace
