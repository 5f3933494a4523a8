/*
 * Checks NoteTracker and its core. create derives the decimation, ring, lag search, window and
 * history sizes from the rate and NoteTrackerConfig, and keeps them bounded for any input.
 * pitch_step reads the ring oldest first, runs the YinDetector and returns a fractional note only
 * for a clear pitch. push_event keeps the last 64 events in a ring, and reset clears signal state
 * while keeping the clock and event position. The tests set core fields directly to reach each
 * step on its own.
 */
#include "dsp/note_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "dsp/note_name.h"

namespace {

// Fixes max_hz and the low-pass cutoff at 1000 Hz so each test varies only min_hz and the target
// rate.
dsp::NoteTrackerConfig config(float min_hz, float target_rate) {
    dsp::NoteTrackerConfig c;
    c.min_hz = min_hz;
    c.max_hz = 1000.0f;
    c.lowpass_hz = 1000.0f;
    c.target_rate = target_rate;
    return c;
}

TEST(NoteTracker, SizesFollowTheRateAndConfiguration) {
    // In the first row, 48000 / 8000 gives decimation 6, and 8000 / 40 = 200 lags plus 2 gives
    // max_lag 202. The ring then holds 2 × 202 − 1 = 403 entries and the window 403 × 6 = 2418
    // input samples. In these rows min_frames is the decimated rate / 200 rounded down: 7350 gives
    // 36.
    const struct {
        float rate, min_hz, target;
        std::size_t decimation;
        float decimated_rate;
        std::size_t ring, max_lag, window, min_frames;
    } cases[] = {
        {48000.0f, 40.0f, 8000.0f, 6, 8000.0f, 403, 202, 2418, 40},
        {44100.0f, 40.0f, 8000.0f, 6, 7350.0f, 371, 186, 2226, 36},
        {48000.0f, 40.0f, 96000.0f, 1, 48000.0f, 2403, 1202, 2403, 240},  // target above the rate
        {96000.0f, 100.0f, 6000.0f, 16, 6000.0f, 123, 62, 1968, 30},
    };
    // At 44100 Hz the ratio 5.51 becomes 6, so the decimated rate of 7350 falls below the target,
    // and 7350 / 40 = 183.75 rounds up to 184 lags.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, min " << c.min_hz << ", target " << c.target);
        const dsp::NoteTracker t = dsp::NoteTracker::create(c.rate, config(c.min_hz, c.target));
        const dsp::NoteTrackerCore& core = t.core;
        EXPECT_EQ(core.decimation, c.decimation);
        EXPECT_EQ(core.decimated_rate, c.decimated_rate);
        EXPECT_EQ(core.ring.size(), c.ring);
        EXPECT_EQ(core.scratch.size(), c.ring);
        EXPECT_EQ(core.yin.cmnd.size(), c.max_lag + 2);
        EXPECT_EQ(core.window_samples, c.window);
        EXPECT_EQ(t.history.size(), c.window + 1);
        EXPECT_EQ(core.min_frames, c.min_frames);
        EXPECT_EQ(core.config.min_hz, c.min_hz);
    }
}

TEST(NoteTracker, StartsCleared) {
    const dsp::NoteTracker t = dsp::NoteTracker::create(48000.0f, config(40.0f, 8000.0f));
    const dsp::NoteTrackerCore& core = t.core;
    const dsp::Biquad want = dsp::biquad_lowpass(48000.0f, 1000.0f, 0.70710677f);
    for (const dsp::Biquad* f : {&core.lowpass_a, &core.lowpass_b}) {
        EXPECT_EQ(f->b0, want.b0);
        EXPECT_EQ(f->a1, want.a1);
        EXPECT_EQ(f->a2, want.a2);
        EXPECT_EQ(f->z1, 0.0f);
        EXPECT_EQ(f->z2, 0.0f);
    }
    for (const dsp::NoteEvent& e : core.events) {
        EXPECT_EQ(e.time, 0u);
        EXPECT_EQ(e.kind, dsp::NoteEvent::UNWRITTEN);
    }
    EXPECT_EQ(core.yin.absolute_threshold, 0.15f);
    EXPECT_EQ(core.gate_db, -42.0f);
    EXPECT_FLOAT_EQ(core.smoothing, std::exp(-1.0f / 1440.0f));
    EXPECT_EQ(core.sample_rate, 48000.0f);
    // The counters are unsigned, so a zero sum means each one is zero.
    EXPECT_EQ(core.decimation_counter + core.ring_pos + core.event_head + core.event_count, 0u);
    EXPECT_EQ(core.clock, 0u);
    EXPECT_EQ(t.history_pos, 0u);
}

// min_hz 0 used to wrap the ring length, a tiny min_hz to ask for gigabytes, and a target rate of
// 0 (or a huge sample rate) to wrap the history size.
TEST(NoteTracker, AnyConfigurationStaysBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float rate, min_hz, target;
    } cases[] = {
        {48000.0f, 0.0f, 8000.0f},   {48000.0f, 1e-30f, 8000.0f}, {48000.0f, 1e-3f, 8000.0f},
        {48000.0f, -40.0f, 8000.0f}, {48000.0f, nan, 8000.0f},    {48000.0f, 40.0f, 0.0f},
        {48000.0f, 40.0f, -1.0f},    {48000.0f, 40.0f, nan},      {48000.0f, 0.0f, 0.0f},
        {1e30f, 40.0f, 8000.0f},     {inf, 40.0f, 8000.0f},       {nan, 40.0f, 8000.0f},
        {192000.0f, 0.0f, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, min " << c.min_hz << ", target " << c.target);
        const dsp::NoteTracker t = dsp::NoteTracker::create(c.rate, config(c.min_hz, c.target));
        const dsp::NoteTrackerCore& core = t.core;
        const std::size_t ring = core.ring.size();
        // These bounds must hold for every row, including zero, negative, NaN and infinite inputs:
        // they tie the ring, lag buffer and window together so no size can wrap or run away.
        ASSERT_GE(ring, 3u);
        ASSERT_EQ(ring % 2, 1u);
        EXPECT_EQ(core.scratch.size(), ring);
        EXPECT_EQ(core.yin.cmnd.size(), (ring - 3) / 2 + 4);
        EXPECT_GE(core.decimation, 1u);
        EXPECT_EQ(core.window_samples, ring * core.decimation);
        EXPECT_LE(core.window_samples, dsp::NoteTrackerCore::MAX_WINDOW_SAMPLES);
        EXPECT_EQ(t.history.size(), core.window_samples + 1);
        // Where h was cut, the lowest pitch searched is one the ring can hold.
        const float lowest = core.config.min_hz;
        // config.min_hz is read back after create, so this checks the adjusted floor: its lag,
        // rounded up, must not exceed the largest lag the ring supports, for example 8000 / 40 =
        // 200 against 201 for a 403-entry ring.
        if (std::isfinite(core.decimated_rate) && lowest > 0.0f) {
            EXPECT_LE(std::ceil(core.decimated_rate / lowest), float((ring - 3) / 2 + 1));
        }
    }
}

// Writes the ring so that its oldest entry, at ring_pos, starts the signal.
void fill_ring(dsp::NoteTrackerCore& core, std::size_t ring_pos, auto&& signal) {
    core.ring_pos = ring_pos;
    for (std::size_t i = 0; i < core.ring.size(); ++i) {
        // Entry i lands at (ring_pos + i) mod size: with ring_pos 123 and 403 entries, signal(0)
        // is at 123 and signal(280) wraps to 0.
        core.ring[(ring_pos + i) % core.ring.size()] = signal(i);
    }
}

TEST(NoteTracker, PitchStepGivesTheFractionalNote) {
    dsp::NoteTracker t = dsp::NoteTracker::create(48000.0f, config(40.0f, 8000.0f));
    dsp::NoteTrackerCore& core = t.core;
    const auto sine = [](float hz) {
        return [hz](std::size_t i) {
            return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / 8000.0f);
        };
    };
    // Note numbers follow 69 + 12 log2(hz / 440): 220 Hz is one octave down at 57, and 466.1638 Hz
    // is one semitone above at 70.
    struct {
        float hz;
        float note;
    } const notes[] = {{440.0f, 69.0f}, {220.0f, 57.0f}, {261.6256f, 60.0f}, {466.1638f, 70.0f}};
    for (const auto& n : notes) {
        SCOPED_TRACE(n.hz);
        // A nonzero ring_pos checks that pitch_step starts from the oldest entry rather than from
        // index 0.
        fill_ring(core, 123, sine(n.hz));
        const std::optional<float> got = core.pitch_step();
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(*got, n.note, 0.03f);
    }
    // The oldest entries are read first: silence there is caught by the detector's energy gate.
    const std::size_t window = core.ring.size() - 201;
    fill_ring(core, 300, [&](std::size_t i) { return i < window ? 0.0f : sine(440.0f)(i); });
    EXPECT_FALSE(core.pitch_step().has_value());
    fill_ring(core, 300, [](std::size_t) { return 0.0f; });
    EXPECT_FALSE(core.pitch_step().has_value());
}

TEST(NoteTracker, PitchStepRefusesUnclearPitches) {
    dsp::NoteTracker t = dsp::NoteTracker::create(48000.0f, config(40.0f, 8000.0f));
    dsp::NoteTrackerCore& core = t.core;
    // A slow sine gives a large normalised difference at short lags; with a lax threshold the
    // detector takes one of them and reports it with a clarity under 0.5.
    fill_ring(core, 0, [](std::size_t i) {
        return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 45.0f * i / 8000.0f);
    });
    core.yin.absolute_threshold = 10.0f;
    // A separate detector with max_lag 202, as this configuration has, sees the same samples
    // because ring_pos 0 makes storage order the time order. It confirms a raw estimate exists, so
    // pitch_step's refusal follows from the low clarity and not from a missing estimate.
    dsp::YinDetector probe(202);
    probe.absolute_threshold = 10.0f;
    const dsp::PitchEstimate raw = probe.detect(core.ring, 8000.0f, 40.0f, 1000.0f);
    ASSERT_TRUE(raw.found);
    ASSERT_LT(raw.clarity, 0.5f);
    EXPECT_FALSE(core.pitch_step().has_value());
}

TEST(NoteTracker, EventRingKeepsTheLast64) {
    dsp::NoteTracker t = dsp::NoteTracker::create(48000.0f, config(40.0f, 8000.0f));
    dsp::NoteTrackerCore& core = t.core;
    for (int i = 0; i < 64; ++i) {
        core.clock = 1000 + i;
        if (i % 2 == 0) {
            core.push_event<dsp::NoteEvent::NOTE_ON>(static_cast<std::uint8_t>(i));
        } else {
            core.push_event<dsp::NoteEvent::NOTE_OFF>(static_cast<std::uint8_t>(i));
        }
    }
    EXPECT_EQ(core.event_head, 0u);
    EXPECT_EQ(core.event_count, 64u);
    EXPECT_EQ(core.events[5].time, 1005u);
    EXPECT_EQ(core.events[5].kind, dsp::NoteEvent::NOTE_OFF);
    EXPECT_EQ(core.events[6].kind, dsp::NoteEvent::NOTE_ON);
    EXPECT_EQ(core.events[6].note, 6u);

    core.clock = 5000;
    core.push_event<dsp::NoteEvent::NOTE_ON>(200);  // the 65th overwrites the oldest
    // Once the ring is full, the write lands at event_head, slot 0, and the head moves to 1 while
    // the count stays 64.
    EXPECT_EQ(core.event_head, 1u);
    EXPECT_EQ(core.event_count, 64u);
    EXPECT_EQ(core.events[0].time, 5000u);
    EXPECT_EQ(core.events[0].note, 127u);

    t.history[7] = {1.0f, 2.0f};
    t.history_pos = 9;
    core.ring[3] = 0.5f;
    core.lowpass_a.z1 = 0.25f;
    core.lowpass_b.z2 = 0.25f;
    core.decimation_counter = 4;
    // reset clears the count, ring samples, filter states, decimation counter and history entries,
    // but keeps the clock, event_head, history_pos, coefficients and event slots.
    t.reset();
    EXPECT_EQ(core.event_count, 0u);
    EXPECT_EQ(core.event_head, 1u);
    EXPECT_EQ(core.clock, 5000u);
    EXPECT_EQ(core.events[0].time, 5000u);  // slots are kept, just no longer counted
    EXPECT_EQ(core.ring[3], 0.0f);
    EXPECT_EQ(core.lowpass_a.z1, 0.0f);
    EXPECT_EQ(core.lowpass_b.z2, 0.0f);
    EXPECT_NE(core.lowpass_a.b0, 0.0f);
    EXPECT_EQ(core.decimation_counter, 0u);
    EXPECT_EQ(t.history[7], (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(t.history_pos, 9u);

    // Its time is the kept clock, 5000.
    core.push_event<dsp::NoteEvent::NOTE_OFF>(60);  // goes into the slot at event_head
    EXPECT_EQ(core.event_count, 1u);
    EXPECT_EQ(core.events[1].kind, dsp::NoteEvent::NOTE_OFF);
    EXPECT_EQ(core.events[1].note, 60u);
    EXPECT_EQ(core.events[1].time, 5000u);
}

TEST(NoteName, NamesPitchClassAndOctave) {
    const struct {
        std::uint8_t note;
        const char* name;
    } cases[] = {{0, "C-1"},  {11, "B-1"}, {12, "C0"},  {60, "C4"},
                 {61, "C#4"}, {69, "A4"},  {127, "G9"}, {255, "D#20"}};
    // The octave is note / 12 − 1 and the pitch class is note % 12, counted from C: 255 gives 21 −
    // 1 = 20 and class 3, D#.
    for (const auto& c : cases) EXPECT_EQ(dsp::note_name(c.note), c.name) << int(c.note);
}

}  // namespace
