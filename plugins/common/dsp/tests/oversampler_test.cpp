/*
 * Checks that Oversampler::create builds four half-band FIR stages, each with its tap count, an
 * all-zero history of twice the taps, a centred kernel and a half-band frequency response. It also
 * checks that reset zeroes the counter, histories and positions while keeping the kernels. A table
 * of pointers to members lets one loop body check every stage in turn.
 */
#include "dsp/oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace {

double gain(const std::vector<float>& kernel, double normalised) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        sum += double(kernel[i]) * std::polar(1.0, -2.0 * std::numbers::pi * normalised * i);
    }
    return std::abs(sum);
}

struct StageCase {
    const char* name;
    // A pointer to a data member, so that o.*stage selects one of the four stages of any
    // Oversampler.
    const dsp::HalfbandStage dsp::Oversampler::*stage;
    std::size_t taps;
    float gain;
};

const StageCase STAGES[] = {
    {"up1", &dsp::Oversampler::up1, 63, 2.0f},
    {"up2", &dsp::Oversampler::up2, 23, 2.0f},
    {"down1", &dsp::Oversampler::down1, 23, 1.0f},
    {"down2", &dsp::Oversampler::down2, 63, 1.0f},
};

TEST(Oversampler, BuildsFourHalfBandStages) {
    const dsp::Oversampler o = dsp::Oversampler::create();
    EXPECT_EQ(o.counter, 0u);
    for (const StageCase& c : STAGES) {
        SCOPED_TRACE(c.name);
        const dsp::HalfbandStage& s = o.*c.stage;
        ASSERT_EQ(s.kernel.size(), c.taps);
        ASSERT_EQ(s.history.size(), 2 * c.taps);
        EXPECT_TRUE(
            std::all_of(s.history.begin(), s.history.end(), [](float v) { return v == 0; }));
        EXPECT_EQ(s.position, 0u);
        const std::size_t centre = c.taps / 2;
        EXPECT_NEAR(std::accumulate(s.kernel.begin(), s.kernel.end(), 0.0f), c.gain, 1e-6f);
        // For 63 taps the centre is index 31, and it must hold half the tap sum: 1.0 in an up
        // stage and 0.5 in a down stage.
        EXPECT_NEAR(s.kernel[centre], c.gain * 0.5f, 1e-3f);
        EXPECT_LT(s.kernel[0], 0.0f);
        EXPECT_GT(s.kernel[0], -1e-3f);
        // Half-band: half the passband gain (-6.02 dB) at a quarter of the rate, little at Nyquist.
        const double dc = gain(s.kernel, 0.0);
        EXPECT_NEAR(20.0 * std::log10(gain(s.kernel, 0.25) / dc), -6.0206, 0.01);
        EXPECT_LT(20.0 * std::log10(gain(s.kernel, 0.5) / dc), -60.0);
    }
}

TEST(Oversampler, ResetClearsEverythingButTheKernels) {
    dsp::Oversampler o;  // forwards to create()
    const dsp::Oversampler fresh = dsp::Oversampler::create();
    for (const StageCase& c : STAGES) EXPECT_EQ((o.*c.stage).kernel, (fresh.*c.stage).kernel);
    // Every stage gets a non-zero history and position, and the counter gets a non-zero value, so
    // a reset that missed any of them fails below.
    for (dsp::HalfbandStage* s : {&o.up1, &o.up2, &o.down1, &o.down2}) {
        std::fill(s->history.begin(), s->history.end(), 0.75f);
        s->position = 5;
    }
    o.counter = 3;
    o.reset();
    EXPECT_EQ(o.counter, 0u);
    for (const StageCase& c : STAGES) {
        SCOPED_TRACE(c.name);
        const dsp::HalfbandStage& s = o.*c.stage;
        EXPECT_EQ(s.kernel, (fresh.*c.stage).kernel);
        EXPECT_EQ(s.history, std::vector<float>(2 * c.taps, 0.0f));
        EXPECT_EQ(s.position, 0u);
    }
}

}  // namespace
