/*
 * Checks the logarithmic display axis of 512 points from 20 Hz to 20 kHz, and the values a default
 * Snapshot holds before any frame runs.
 */
#include "korvel/snapshot.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(DisplayAxis, PointsSpanTwentyHertzToTwentyKilohertz) {
    struct Case {
        std::size_t k;
        float hz, tolerance;
    };
    // Point k lies at 20 × 1000^(k/511). Points 255 and 256 straddle the geometric centre, about
    // 632.5 Hz; for example, 20 × 1000^(255/511) ≈ 628.2.
    for (const Case c : {Case{0, 20.0f, 0.0f}, Case{255, 628.2f, 0.05f}, Case{256, 636.7f, 0.05f},
                         Case{511, 20000.0f, 0.01f}}) {
        SCOPED_TRACE(c.k);
        EXPECT_NEAR(display_bin_hz(c.k), c.hz, c.tolerance);
    }
    EXPECT_EQ(DISPLAY_BINS, 512u);
    // The named constants agree with the axis.
    EXPECT_NEAR(display_bin_hz(1) / display_bin_hz(0), kHalfStepRatio * kHalfStepRatio, 1e-6f);
    EXPECT_NEAR(std::log2(display_bin_hz(1) / display_bin_hz(0)), kDisplayStepOctaves, 1e-6f);
}

TEST(Snapshot, DefaultsBeforeTheFirstFrame) {
    const Snapshot s;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        // Spectra start at the -120 dB floor; cut, focus and protection start at 0.
        ASSERT_EQ(s.spectrum_db[k], -120.0f);
        ASSERT_EQ(s.smoothed_db[k], -120.0f);
        ASSERT_EQ(s.baseline_db[k], -120.0f);
        ASSERT_EQ(s.cut_db[k], 0.0f);
        ASSERT_EQ(s.focus_db[k], 0.0f);
        ASSERT_EQ(s.tone_protection[k], 0.0f);
    }
    EXPECT_EQ(s.channels, 2u);
    EXPECT_EQ(s.pitch_hz, 0.0f);
    EXPECT_EQ(s.input_peak, 0.0f);
    EXPECT_EQ(s.output_peak, 0.0f);
    EXPECT_EQ(s.transient, 0.0f);
    // The defaults describe 48 kHz, 2048 points and two channels, whatever engine later fills the
    // snapshot.
    EXPECT_EQ(s.sample_rate, 48000.0f);
    EXPECT_EQ(s.fft_size, 2048u);
}

}  // namespace
}  // namespace korvel
