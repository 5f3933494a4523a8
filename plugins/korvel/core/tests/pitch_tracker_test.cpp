/*
 * Exercises the pitch tracker through its public state and four calls. create() sizes the tables
 * for a sample rate, and push() decimates filtered samples into a ring. detect() runs over that
 * ring, and accept() reports a pitch only when a confident, voiced estimate agrees with the one
 * before it. reset() silences the ring and filters but leaves the write position where it was.
 */
#include "korvel/pitch_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvel {
namespace {

TEST(PitchTracker, TablesAtEveryRate) {
    struct Case {
        float rate;
        std::uint64_t decimation;
        float decimated_rate;
        std::size_t ring, max_lag;
    };
    // Each row keeps decimated_rate = rate / decimation (44100 / 7 = 6300) and ring = 2 * max_lag
    // - 1 (2 * 212 - 1 = 423).
    for (const Case c : {Case{44100, 7, 6300, 423, 212}, Case{48000, 8, 6000, 403, 202},
                         Case{88200, 15, 5880, 395, 198}, Case{96000, 16, 6000, 403, 202},
                         Case{176400, 29, 6082.76f, 409, 205}, Case{192000, 32, 6000, 403, 202}}) {
        SCOPED_TRACE(c.rate);
        const PitchTracker t = PitchTracker::create(c.rate);
        EXPECT_EQ(t.decimation, c.decimation);
        EXPECT_NEAR(t.decimated_rate, c.decimated_rate, 0.01f);
        EXPECT_EQ(t.ring.size(), c.ring);
        EXPECT_EQ(t.scratch.size(), c.ring);
        EXPECT_EQ(t.yin.cmnd.size(), c.max_lag + 2);
        EXPECT_EQ(t.ring_pos, 0u);
        EXPECT_EQ(t.last_estimate_hz, 0.0f);
    }
}

void push_sine(PitchTracker& t, float rate, float hz, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) {
        t.push(0.5f * std::sin(6.2831855f * hz * static_cast<float>(i) / rate));
    }
}

// At 48 kHz, 9600 samples decimated by 8 give 1200 entries, enough to fill the 403-entry ring; the
// first detection only records its estimate.
TEST(PitchTracker, SteadyToneIsReportedFromTheSecondDetection) {
    PitchTracker t = PitchTracker::create(48000.0f);
    push_sine(t, 48000.0f, 220.0f, 9600);
    EXPECT_EQ(t.detect(), 0.0f);
    EXPECT_NEAR(t.last_estimate_hz, 220.0f, 1.0f);
    EXPECT_NEAR(t.detect(), 220.0f, 1.0f);
}

TEST(PitchTracker, KeepsEveryDecimationthFilteredSample) {
    PitchTracker t = PitchTracker::create(48000.0f);
    for (int i = 0; i < 7; ++i) t.push(1.0f);
    EXPECT_EQ(t.ring_pos, 0u);
    // With decimation 8, only the eighth push stores a value and advances ring_pos.
    t.push(1.0f);
    EXPECT_EQ(t.ring_pos, 1u);
    EXPECT_NE(t.ring[0], 0.0f);
    // The 402 further stored entries bring ring_pos from 1 to 403, one full ring.
    for (std::size_t i = 0; i < 8 * (t.ring.size() - 1); ++i) t.push(0.0f);
    EXPECT_EQ(t.ring_pos, 0u);  // wrapped
}

TEST(PitchTracker, AgreementWithinHalfASemitone) {
    struct Step {
        dsp::PitchEstimate estimate;
        float expected;
    };
    auto hz = [](float f) { return dsp::PitchEstimate{true, f, 0.9f}; };
    // Half a semitone is a ratio of about 1.0293, so 440 and 452 agree but 440 and 453.5 do not. A
    // confidence of 0.59 or an unvoiced estimate also breaks the chain, and agreement reports the
    // newer value.
    const std::vector<std::vector<Step>> sequences = {
        {{hz(220), 0}, {hz(230), 0}, {hz(231), 231}},
        {{hz(440), 0}, {hz(452), 452}},
        {{hz(440), 0}, {hz(453.5f), 0}},
        {{hz(220), 0}, {{true, 220, 0.59f}, 0}, {hz(220), 0}, {hz(220), 220}},
        {{hz(220), 0}, {{false, 220, 0.9f}, 0}, {hz(220), 0}},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE(s);
        PitchTracker t = PitchTracker::create(48000.0f);
        for (const Step& step : sequences[s]) EXPECT_EQ(t.accept(step.estimate), step.expected);
    }
}

TEST(PitchTracker, ResetSilencesTheRingAndForgetsTheEstimate) {
    PitchTracker t = PitchTracker::create(48000.0f);
    push_sine(t, 48000.0f, 220.0f, 9601);
    EXPECT_EQ(t.detect(), 0.0f);
    const std::uint64_t pos = t.ring_pos;
    // ring_pos must survive the reset; only the contents, counter, filters and estimate clear.
    t.reset();
    EXPECT_EQ(t.ring_pos, pos);
    EXPECT_EQ(t.last_estimate_hz, 0.0f);
    EXPECT_EQ(t.decimation_counter, 0u);
    EXPECT_EQ(t.lowpass_a.z1, 0.0f);
    EXPECT_EQ(t.lowpass_b.z2, 0.0f);
    for (float v : t.ring) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(t.detect(), 0.0f);  // silent ring
    // A few new samples leave the oldest h + 2 entries silent: still nothing.
    push_sine(t, 48000.0f, 220.0f, 8 * 150);
    EXPECT_EQ(t.detect(), 0.0f);
    EXPECT_EQ(t.last_estimate_hz, 0.0f);
    // Two fresh detections over a full ring agree.
    push_sine(t, 48000.0f, 220.0f, 9600);
    EXPECT_EQ(t.detect(), 0.0f);
    EXPECT_NEAR(t.detect(), 220.0f, 1.0f);
}

}  // namespace
}  // namespace korvel
