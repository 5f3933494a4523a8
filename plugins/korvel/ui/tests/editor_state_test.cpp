/*
 * Checks the editor's starting state, how Settings are flattened into parameter values, and how
 * ingest_snapshot merges analyser snapshots into EditorState. ingest_snapshot smooths the
 * spectrum, smoothed, baseline, cut and tone-protection curves toward each snapshot. It copies
 * focus_db and the scalar readings as they are. It moves last_activity to the call's time only
 * when the snapshot itself shows signal or cutting. settings_to_param_values writes one float per
 * entry of GESTURE_ORDER, so a parameter's value sits at the index of its id in that list.
 */
#include "korvel/ui/editor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvel/ui/gesture_order.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// create stamps last_activity with the given time. Every curve starts flat: the level curves at
// the -120 dB floor and the cut-like curves at zero. Both A/B slots hold default Settings.
TEST(EditorState, StartsWithTheHintGentleSlotsAndEmptyCurves) {
    const auto t0 = EditorClock::time_point{} + 5s;
    const EditorState s = EditorState::create(t0);
    EXPECT_FALSE(s.selected_point);
    EXPECT_FALSE(s.drag_target);
    EXPECT_EQ(s.help_text,
              "Set Depth, then raise Threshold until only the harsh parts are cut. Double-click a "
              "knob to reset; Shift for fine steps.");
    EXPECT_EQ(s.last_activity, t0);
    EXPECT_EQ(s.last_preset, 0u);
    EXPECT_EQ(s.current_slot, 0u);
    for (const Settings& slot : s.slots) {
        // Comparing the flattened values checks every numeric field at once. The 28 values carry
        // no knee or bypass, so those two are checked separately.
        EXPECT_EQ(settings_to_param_values(slot), settings_to_param_values(Settings{}));
        EXPECT_EQ(slot.knee, Knee::Soft);
        EXPECT_FALSE(slot.bypass);
    }
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        EXPECT_EQ(s.spectrum_db[k], -120.0f);
        EXPECT_EQ(s.smoothed_db[k], -120.0f);
        EXPECT_EQ(s.baseline_db[k], -120.0f);
        EXPECT_EQ(s.cut_db[k], 0.0f);
        EXPECT_EQ(s.focus_db[k], 0.0f);
        EXPECT_EQ(s.tone_protection[k], 0.0f);
    }
    EXPECT_EQ(s.channels, 2u);
    EXPECT_EQ(s.sample_rate, 48000.0f);
    EXPECT_EQ(s.fft_size, 2048u);
    EXPECT_EQ(s.pitch_hz, 0.0f);
    EXPECT_EQ(s.input_peak, 0.0f);
    for (bool open : s.gesture_open) EXPECT_FALSE(open);
    EXPECT_FALSE(s.delta_listen);
    EXPECT_FALSE(s.pointer_down);
}

// The 28 values are the ten main controls, then four groups of enabled, frequency, width and
// sensitivity, then tone guard and ratio. Defaults give 0 for tone guard and 20 for ratio, so the
// list ends 0, 20, and a disabled focus point flattens to 0.
TEST(GestureOrder, FlattensGentleCleanupInOrder) {
    const ParamValues v = settings_to_param_values(Settings{});
    const ParamValues want = {6,    40,   3,    5,    80,   30,   200,  16000, 100, 0,
                              0,    2000, 0.5f, 0,    0,    2000, 0.5f, 0,     0,   2000,
                              0.5f, 0,    0,    2000, 0.5f, 0,    0,    20};
    EXPECT_EQ(v, want);
}

// Every field gets a distinct value, so a value written to the wrong slot shows up. Each value is
// found by looking its id up in GESTURE_ORDER, not by a fixed index.
TEST(GestureOrder, EachValueLandsAtItsParameterId) {
    Settings s;
    s.depth = 1;
    s.sharpness = 2;
    s.threshold = 3;
    s.attack = 4;
    s.release = 5;
    s.transient_guard = 6;
    s.low = 7;
    s.high = 8;
    s.mix = 9;
    s.output = 10;
    s.tone_guard = 11;
    s.ratio = 12;
    for (std::size_t n = 0; n < 4; ++n) {
        // Point n gets frequency 100(n+1), width 0.1(n+1) and sensitivity -(n+1), and is enabled
        // for even n. So enabled_1 and enabled_3 read 1 and the other two read 0.
        s.focus[n] = {100.0f * (n + 1), 0.1f * (n + 1), -1.0f * (n + 1), n % 2 == 0};
    }
    const ParamValues v = settings_to_param_values(s);
    const struct {
        std::string_view id;
        float value;
    } cases[] = {
        {"depth", 1},     {"sharpness", 2},       {"threshold", 3},   {"attack", 4},
        {"release", 5},   {"transient-guard", 6}, {"low", 7},         {"high", 8},
        {"mix", 9},       {"output", 10},         {"tone-guard", 11}, {"ratio", 12},
        {"enabled_1", 1}, {"frequency_1", 100},   {"width_1", 0.1f},  {"sensitivity_1", -1},
        {"enabled_2", 0}, {"frequency_2", 200},   {"width_2", 0.2f},  {"sensitivity_2", -2},
        {"enabled_3", 1}, {"frequency_3", 300},   {"width_3", 0.3f},  {"sensitivity_3", -3},
        {"enabled_4", 0}, {"frequency_4", 400},   {"width_4", 0.4f},  {"sensitivity_4", -4},
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        while (i < kGestureCount && GESTURE_ORDER[i] != c.id) ++i;
        ASSERT_LT(i, kGestureCount) << c.id;
        EXPECT_EQ(v[i], c.value) << c.id;
    }
}

// Builds a snapshot with spectrum, smoothed and baseline flat at one level and cut and tone
// protection flat at another. Everything else keeps Snapshot's defaults.
Snapshot flat(float spectrum, float cut) {
    Snapshot s;
    s.spectrum_db = filled_curve(spectrum);
    s.smoothed_db = filled_curve(spectrum);
    s.baseline_db = filled_curve(spectrum);
    s.cut_db = filled_curve(cut);
    s.tone_protection = filled_curve(cut);
    return s;
}

TEST(IngestSnapshot, SmoothsCurvesAndCopiesTheRest) {
    EditorState st = EditorState::create();
    Snapshot s = flat(-20.0f, 4.0f);
    s.focus_db = filled_curve(3.0f);
    s.channels = 1;
    s.pitch_hz = 220.0f;
    s.input_peak = 0.5f;
    s.output_peak = 0.25f;
    s.transient = 0.75f;
    s.sample_rate = 96000.0f;
    s.fft_size = 4096;
    ingest_snapshot(st, s);
    // Each merge keeps 55% of the old value and takes 45% of the new one: -120 + 0.45 × (-20 +
    // 120) = -75 for all three level curves.
    EXPECT_FLOAT_EQ(st.spectrum_db[7], -120.0f + 100.0f * 0.45f);
    EXPECT_FLOAT_EQ(st.smoothed_db[7], -75.0f);
    EXPECT_FLOAT_EQ(st.baseline_db[511], -75.0f);
    // The cut-like curves move halfway per merge: 0 toward 4 gives 2.
    EXPECT_FLOAT_EQ(st.cut_db[0], 2.0f);
    EXPECT_FLOAT_EQ(st.tone_protection[3], 2.0f);
    // focus_db is copied, not smoothed.
    EXPECT_EQ(st.focus_db[9], 3.0f);
    EXPECT_EQ(st.channels, 1u);
    EXPECT_EQ(st.pitch_hz, 220.0f);
    EXPECT_EQ(st.input_peak, 0.5f);
    EXPECT_EQ(st.output_peak, 0.25f);
    EXPECT_EQ(st.transient, 0.75f);
    EXPECT_EQ(st.sample_rate, 96000.0f);
    EXPECT_EQ(st.fft_size, 4096u);
}

// After n merges a level curve has covered 1 - 0.55^n of the step, which is 1 - 0.166 = 0.834 for
// n = 3. The cut moves by halves and covers 1 - 0.125 = 0.875, so 8 dB reads 7.
TEST(IngestSnapshot, ThreeMergesCoverAbout83PercentOfTheWay) {
    EditorState st = EditorState::create();
    const Snapshot s = flat(0.0f, 8.0f);
    for (int i = 0; i < 3; ++i) ingest_snapshot(st, s);
    const float moved = (st.spectrum_db[100] + 120.0f) / 120.0f;
    EXPECT_NEAR(moved, 1.0f - 0.55f * 0.55f * 0.55f, 1e-5f);
    EXPECT_NEAR(st.cut_db[100], 8.0f * (1.0f - 0.125f), 1e-5f);
}

// Activity means an input or output peak strictly above 1e-6, or any single cut point strictly
// above 0.001. Values equal to those floors do not count, and NaN fails every comparison, so it
// never counts.
TEST(IngestSnapshot, ActivityNeedsStrictlyMoreThanTheFloors) {
    const auto t0 = EditorClock::time_point{} + 1s;
    const auto t1 = t0 + 2s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float in, out, cut_everywhere, one_cut;
        bool active;
    } cases[] = {
        {"silence", 0, 0, 0, 0, false},
        {"at the floors", 1e-6f, 1e-6f, 0.001f, 0.001f, false},
        {"input above", 1.1e-6f, 0, 0, 0, true},
        {"output above", 0, 1.1e-6f, 0, 0, true},
        {"one cut point above", 0, 0, 0, 0.0011f, true},
        {"not a number", nan, nan, 0, nan, false},
    };
    for (const Case& c : cases) {
        EditorState st = EditorState::create(t0);
        Snapshot s = flat(-120.0f, c.cut_everywhere);
        s.input_peak = c.in;
        s.output_peak = c.out;
        // Bin 300 lets one cut value differ from the rest of the flat curve.
        s.cut_db[300] = c.one_cut;
        ingest_snapshot(st, s, t1);
        EXPECT_EQ(st.last_activity, c.active ? t1 : t0) << c.what;
    }
}

// The stored cut is 10 dB everywhere but the snapshot's cut is zero. No activity is seen, even
// though the smoothed cut after the merge is still 5 dB.
TEST(IngestSnapshot, TheIncomingCutDecidesNotTheSmoothedOne) {
    const auto t0 = EditorClock::time_point{} + 1s;
    EditorState st = EditorState::create(t0);
    st.cut_db = filled_curve(10.0f);
    ingest_snapshot(st, flat(-120.0f, 0.0f), t0 + 1s);
    EXPECT_EQ(st.last_activity, t0);
    EXPECT_FLOAT_EQ(st.cut_db[0], 5.0f);
}

}  // namespace
}  // namespace korvel
