/*
 * Checks that Analyser::create takes its window length from sample rate times duration, held
 * between 64 points and MAX_WINDOW for every input, including zero, negative, NaN and infinite
 * ones. It also checks that a new analyser holds a Hann window of that length, a zeroed frame of
 * the same size, every level at -120 dB and position zero.
 */
#include "dsp/analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "dsp/hann_window.h"

namespace {

TEST(Analyser, WindowLengthFollowsTheDurationWithinBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row's length is rate × ms / 1000 when that lies in range: 48000 Hz × 10 ms gives 480,
    // and 44100 Hz × 100 ms gives 4410.
    const struct {
        float rate, ms;
        std::size_t points;
    } cases[] = {
        {48000.0f, 10.0f, 480},
        {48000.0f, 1.0f, 64},  // 48 points would be too short
        {44100.0f, 100.0f, 4410},
        {48000.0f, 0.0f, 64},
        {48000.0f, -5.0f, 64},
        {nan, 10.0f, 64},
        {48000.0f, nan, 64},
        // A duration no allocation could hold is held to the cap.
        {48000.0f, inf, dsp::Analyser::MAX_WINDOW},
        {192000.0f, 1e30f, dsp::Analyser::MAX_WINDOW},
        {inf, 10.0f, dsp::Analyser::MAX_WINDOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.ms << " ms");
        const dsp::Analyser a = dsp::Analyser::create(c.rate, c.ms);
        ASSERT_EQ(a.window.size(), c.points);
        EXPECT_EQ(a.frame.size(), c.points);
        EXPECT_EQ(a.position, 0u);
    }
}

TEST(Analyser, StartsWithAHannWindowAndFloorLevels) {
    const dsp::Analyser a = dsp::Analyser::create(48000.0f, 10.0f);
    EXPECT_EQ(a.window, dsp::hann_window(480));
    EXPECT_TRUE(std::all_of(a.frame.begin(), a.frame.end(), [](float v) { return v == 0.0f; }));
    for (const float level : a.levels_db) EXPECT_EQ(level, -120.0f);
    EXPECT_EQ(a.sample_rate, 48000.0f);
}

}  // namespace
