/*
 * Checks the texts and colour of the meter row: peak levels in dBFS, the largest cut, the guard
 * percentage, note names and the latency line.
 */
#include "korvel/ui/meter_row.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/theme.h"

namespace korvel {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(MeterRow, LevelTextsFillSixCharacters) {
    const struct {
        float peak;
        const char* text;
        bool hot;
    } cases[] = {
        {0.0f, "-120.0 dBFS", false}, {kNan, "-120.0 dBFS", false},   {1e-7f, "-120.0 dBFS", false},
        {1.0f, "   0.0 dBFS", true},  {0.999f, "  -0.0 dBFS", false}, {0.5f, "  -6.0 dBFS", false},
        {2.0f, "   6.0 dBFS", true},
    };
    for (const auto& c : cases) {
        const float db = peak_db(c.peak);
        EXPECT_EQ(level_text(db), c.text) << c.peak;
        EXPECT_EQ(output_level_colour(db), c.hot ? ::ui::kAccent : ::ui::kText) << c.peak;
    }
}

TEST(MeterRow, CutIsTheLargestPointNeverBelowZero) {
    // NaN points are skipped when finding the largest, and the result never drops below zero.
    DisplayCurve curve = filled_curve(0.0f);
    EXPECT_EQ(cut_text(largest_cut(curve)), " 0.0 dB");
    curve[17] = 12.34f;
    curve[300] = kNan;
    EXPECT_EQ(cut_text(largest_cut(curve)), "12.3 dB");
    EXPECT_EQ(largest_cut(filled_curve(-3.0f)), 0.0f);
    EXPECT_EQ(largest_cut(filled_curve(kNan)), 0.0f);
}

TEST(MeterRow, GuardShowsWholePercent) {
    EXPECT_EQ(guard_text(0.0f), "  0 %");
    EXPECT_EQ(guard_text(0.5f), " 50 %");
    EXPECT_EQ(guard_text(1.0f), "100 %");
}

// A4 is 440 Hz, and zero, negative and NaN frequencies show a dash. Very low frequencies keep
// counting octaves down, so 1e-30 Hz gives E-104.
TEST(MeterRow, NoteNamesWithOctaves) {
    const struct {
        float hz;
        const char* text;
    } cases[] = {
        {0.0f, "\u2014"}, {-5.0f, "\u2014"}, {kNan, "\u2014"},  {440.0f, "A4"},
        {261.63f, "C4"},  {277.18f, "C#4"},  {32.70f, "C1"},    {8.1758f, "C-1"},
        {15.434f, "B-1"}, {4186.0f, "C8"},   {1e-30f, "E-104"},
    };
    for (const auto& c : cases) EXPECT_EQ(note_text(c.hz), c.text) << c.hz;
}

// Latency is fft_size over the sample rate: 2048 / 44100 = 46.4 ms. Only one channel reads Mono;
// 0, 2 and 3 channels all read Stereo linked.
TEST(MeterRow, LatencyAndChannels) {
    EXPECT_EQ(latency_text(2048, 44100.0f, 2), "46.4 ms latency  \u00b7  Stereo linked");
    EXPECT_EQ(latency_text(2048, 48000.0f, 1), "42.7 ms latency  \u00b7  Mono");
    EXPECT_EQ(latency_text(4096, 96000.0f, 0), "42.7 ms latency  \u00b7  Stereo linked");
    EXPECT_EQ(latency_text(8192, 176400.0f, 3), "46.4 ms latency  \u00b7  Stereo linked");
}

}  // namespace
}  // namespace korvel
