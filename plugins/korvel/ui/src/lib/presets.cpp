/*
 * Holds the built-in presets and the exact comparison that tells whether the working settings
 * still match one. Each preset fills the tuning fields from its arguments and fixes the remaining
 * fields to neutral values, so two presets differ only in what they pass.
 */
#include "korvel/ui/presets.h"

namespace korvel {
namespace {

// Every preset gets full mix, zero output gain, reset focus points and bypass off; only the
// arguments vary.
Settings preset(float depth, float sharpness, float threshold, float ratio, float attack,
                float release, float transient_guard, float low, float high, float tone_guard,
                Knee knee) {
    Settings s;
    s.depth = depth;
    s.sharpness = sharpness;
    s.threshold = threshold;
    s.ratio = ratio;
    s.attack = attack;
    s.release = release;
    s.transient_guard = transient_guard;
    s.low = low;
    s.high = high;
    s.mix = 100.0f;
    s.output = 0.0f;
    s.tone_guard = tone_guard;
    s.focus = FocusPoints{};
    s.knee = knee;
    s.bypass = false;
    return s;
}

}  // namespace

// Built once on first call and returned by reference, so callers can keep pointers into it.
const std::array<Preset, kPresetCount>& presets() {
    static const std::array<Preset, kPresetCount> list = {{
        {"Gentle cleanup", preset(6, 40, 3, 20, 5, 80, 30, 200, 16000, 0, Knee::Soft)},
        {"Vocal harshness", preset(10, 55, 2.5f, 3, 3, 60, 30, 1500, 12000, 0, Knee::Soft)},
        {"Snare ring", preset(12, 75, 2.5f, 6, 10, 150, 80, 250, 6000, 0, Knee::Hard)},
        {"Bright synth", preset(9, 25, 2.5f, 2.5f, 5, 80, 30, 2000, 16000, 0, Knee::Soft)},
        {"Bass line", preset(8, 50, 2.5f, 3, 5, 80, 30, 150, 12000, 80, Knee::Soft)},
    }};
    return list;
}

// Both arrays must hold at least count entries; settings_equal passes the size of a's focus array
// for both.
bool focus_points_equal(const Focus* a, const Focus* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Uses plain float equality: a NaN field makes settings unequal even to themselves, and any tiny
// drift counts as a change.
bool settings_equal(const Settings& a, const Settings& b) {
    return a.depth == b.depth && a.sharpness == b.sharpness && a.threshold == b.threshold &&
           a.ratio == b.ratio && a.attack == b.attack && a.release == b.release &&
           a.transient_guard == b.transient_guard && a.low == b.low && a.high == b.high &&
           a.mix == b.mix && a.output == b.output && a.tone_guard == b.tone_guard &&
           focus_points_equal(a.focus.data(), b.focus.data(), a.focus.size()) && a.knee == b.knee &&
           a.bypass == b.bypass;
}

}  // namespace korvel
