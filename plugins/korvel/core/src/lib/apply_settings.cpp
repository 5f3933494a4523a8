/*
 * Checks a settings record and installs it in the engine state, deriving the mix and output gain
 * targets and rebuilding the per-point focus and band curves only when the fields that feed them
 * change. On the first accepted record the smoothers are set straight to their targets.
 */
#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"
#include "korvel/suppressor.h"
#include "suppressor_state.h"

namespace korvel {

namespace {

bool same_curve_inputs(const Settings& a, const Settings& b) {
    return a.sharpness == b.sharpness && a.low == b.low && a.high == b.high && a.focus == b.focus;
}

bool same_settings(const Settings& a, const Settings& b) {
    return same_curve_inputs(a, b) && a.depth == b.depth && a.threshold == b.threshold &&
           a.ratio == b.ratio && a.attack == b.attack && a.release == b.release &&
           a.transient_guard == b.transient_guard && a.mix == b.mix && a.output == b.output &&
           a.tone_guard == b.tone_guard && a.knee == b.knee && a.bypass == b.bypass;
}

float output_gain(float output_db) {
    return std::pow(10.0f, output_db / 20.0f);
}

// Points on each side of a window spanning the given octaves, clamped to 0..256. Example: 1/3
// octave gives 0.3333 / 0.0195 = 17.09, minus 1 is 16.09, halved is 8.05, rounded to 8.
std::uint64_t halfwidth(float octaves) {
    const float points = std::round((octaves / kDisplayStepOctaves - 1.0f) * 0.5f);
    return static_cast<std::uint64_t>(std::clamp(points, 0.0f, 256.0f));
}

}  // namespace

dsp::Status Suppressor::apply_settings(const Settings& r) {
    if (const dsp::Status valid = r.validate(); !valid) return valid;
    SuppressorState& s = *state_;
    // An identical record does nothing, so curve_rebuilds counts only real changes.
    if (!same_settings(r, s.settings)) {
        const bool rebuild = !same_curve_inputs(r, s.settings);
        s.settings = r;
        s.mix_target = r.mix / 100.0f;
        s.gain_target = output_gain(r.output);
        if (rebuild) rebuild_curves(s);
    }
    // Without this the smoothers would start from their initial values rather than the first
    // targets.
    if (!s.smoothers_initialised) {
        s.mix_smoother = s.mix_target;
        s.gain_smoother = s.gain_target;
        s.bypass_smoother = s.settings.bypass ? 1.0f : 0.0f;
        s.smoothers_initialised = true;
    }
    return {};
}

void rebuild_curves(SuppressorState& s) {
    ++s.curve_rebuilds;
    const Settings& set = s.settings;
    // Sharpness 0 gives 1/3 octave and 100 gives 1/24 octave; wide is 16 times narrow, held
    // between 2 and 3 octaves.
    const float narrow = std::exp2(set.sharpness / 100.0f * -3.0f) * 0.333333343f;
    const float wide = std::min(3.0f, std::max(2.0f, 16.0f * narrow));
    s.narrow_halfwidth = halfwidth(narrow);
    s.wide_halfwidth = halfwidth(wide);
    // The upper edge is kept below Nyquist.
    const float top = std::min(set.high, 0.49f * s.sample_rate);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float f = display_bin_hz(k);
        s.focus_db[k] = focus_curve_db(f, set.focus);
        const float u = std::log2(f / set.low) / 0.15f;
        const float v = std::log2(top / f) / 0.15f;
        const float x = std::clamp(std::min(u, v), 0.0f, 1.0f);
        // Smoothstep is 0 at low and at top, and reaches 1 once a point lies 0.15 octave inside
        // the band.
        s.band_curve[k] = x * x * (3.0f - 2.0f * x);
    }
}

}  // namespace korvel
