#include <algorithm>
#include <cmath>

#include "detection.h"

#include "curve_ops.h"
#include "dsp/numeric.h"
#include "keep_max.h"
#include "korvel/static_cut.h"
#include "suppressor_state.h"

namespace korvel {

namespace {

constexpr std::size_t kNoteCentre = DISPLAY_BINS;  // note_template entry of the pitch's point

float level_db(float power) {
    return std::max(10.0f * std::log10(std::max(power, 1e-30f)), -160.0f);
}

}  // namespace

float effective_attack_ms(Knee knee, float attack_ms) {
    return knee == Knee::Hard ? std::max(0.5f * attack_ms, 0.5f) : attack_ms;
}

float tone_protection(float note_height, float fixed_height, float tone_guard) {
    const float a = note_height;
    const float b = fixed_height;
    const float v = std::clamp(((a - b) / std::max({a, b, 1.0f}) - 0.2f) / 0.40000004f, 0.0f, 1.0f);
    return v * v * (3.0f - 2.0f * v) * tone_guard / 100.0f;
}

// Frame constants and clears, then the pitch and the tone mask.
void begin_frame(SuppressorState& s) {
    FrameScratch& f = s.frame;
    const float mean = s.energy_accumulator / static_cast<float>(s.hop);
    s.energy_accumulator = 0.0f;
    f.silent = !(mean > 1e-9f);

    s.target_cut.fill(0.0f);
    s.snapshot.spectrum_db.fill(-200.0f);
    s.snapshot.smoothed_db.fill(-200.0f);
    s.snapshot.baseline_db.fill(-200.0f);
    f.excess_max.fill(0.0f);

    const float tone_guard = s.settings.tone_guard;
    f.pitch = !f.silent && tone_guard > 0.0f ? s.pitch_tracker.detect() : 0.0f;
    f.pitch_point =
        dsp::round_size(std::log2(std::max(f.pitch, 20.0f) / 20.0f) / 9.965784f * 511.0f);
    if (f.pitch > 0.0f) {
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            s.tone_mask[k] = tone_protection(s.note_template[k + kNoteCentre - f.pitch_point],
                                             s.fixed_template[k], tone_guard);
        }
    } else {
        s.tone_mask.fill(0.0f);
    }
}

// Smoothing, baseline fit and cut demand of one channel, from its display power.
void detect_channel(SuppressorState& s, std::size_t ch) {
    FrameScratch& f = s.frame;
    const float rate = s.sample_rate;
    const float hop = static_cast<float>(s.hop);
    const float a_up = std::exp(-hop / (0.005f * rate));
    const float a_down = std::exp(-hop / (0.04f * rate));

    DisplayCurve& sp = s.smoothed_power[ch];
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        float v = sp[k];
        const float p = f.power[k];
        const float a = p > v ? a_up : a_down;
        v = v + (1.0f - a) * (p - v);
        if (v < 1e-30f) v = 0.0f;
        sp[k] = v;
        f.level[k] = level_db(v);
    }

    bridge_peaks(f.level, s.bridge_distance, f.bridged);
    for (float& b : f.bridged) b = std::pow(10.0f, b / 10.0f);
    box_mean(f.bridged, s.narrow_halfwidth, f.smoothed);
    box_mean(f.smoothed, s.narrow_halfwidth, f.smoothed);
    DisplayCurve& level = f.smoothed;  // F
    for (float& v : level) v = level_db(v);

    const std::size_t wide = s.wide_halfwidth;
    window_max(level, wide, f.window_max);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        f.prominent[k] = level[k] > f.window_max[k] - 24.0f;
        f.weights[k] = f.prominent[k] ? 1.0f : 0.0f;
    }
    local_linear_fit(f.weights, level, wide, f.baseline, f.fit_sums);
    for (int r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            const float t = f.baseline[k];
            f.weights[k] = f.prominent[k] && level[k] > t - 9.0f ? 1.0f : 0.0f;
            f.targets[k] = r < 2 ? level[k] : std::min(level[k], t + 2.0f);
        }
        local_linear_fit(f.weights, f.targets, wide, f.refit, f.fit_sums);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            if (dsp::is_finite_bits(f.refit[k])) f.baseline[k] = f.refit[k];
        }
    }

    Snapshot& snap = s.snapshot;
    const Settings& set = s.settings;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        snap.smoothed_db[k] = keep_max(snap.smoothed_db[k], level[k]);
        snap.baseline_db[k] = keep_max(snap.baseline_db[k], f.baseline[k]);
        if (f.silent || !(level[k] > -130.0f) || !f.prominent[k]) continue;
        const float e = level[k] - f.baseline[k];
        const float x = s.focus_db[k] + e - set.threshold;
        const float c = (1.0f - s.tone_mask[k]) * static_cut_db(x, set.knee, set.ratio, set.depth);
        f.excess_max[k] = keep_max(f.excess_max[k], e);
        s.target_cut[k] = keep_max(s.target_cut[k], c);
    }
}

// Template learning, the shared demand's smoothing, ballistics, band weight and transient
// relief.
void finish_cut(SuppressorState& s) {
    FrameScratch& f = s.frame;
    const Settings& set = s.settings;
    const float rate = s.sample_rate;
    const float hop = static_cast<float>(s.hop);

    if (f.pitch > 0.0f) {
        const float learn = 1.0f - std::exp(-0.25f * hop / rate);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            const float u = f.excess_max[k];
            s.fixed_template[k] += (u - s.fixed_template[k]) * learn;
            float& note = s.note_template[k + kNoteCentre - f.pitch_point];
            note += (u - note) * learn;
        }
    }

    box_mean(s.target_cut, std::max<std::size_t>(s.narrow_halfwidth / 2, 1), s.target_cut);

    const float attack_ms = effective_attack_ms(set.knee, set.attack);
    const float a_att = std::exp(-hop / (attack_ms * rate * 0.001f));
    const float a_rel = std::exp(-hop / (set.release * rate * 0.001f));
    const float relief = 1.0f - s.transient * set.transient_guard / 100.0f;
    Snapshot& snap = s.snapshot;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float target = s.target_cut[k];
        float applied = s.applied_cut[k];
        const float a = target > applied ? a_att : a_rel;
        applied = applied * a + target * (1.0f - a);
        if (applied < 1e-12f) applied = 0.0f;
        s.applied_cut[k] = applied;
        snap.cut_db[k] = std::clamp(applied * s.band_curve[k] * relief, 0.0f, set.depth);
        snap.focus_db[k] = s.focus_db[k];
        snap.tone_protection[k] = s.tone_mask[k];
    }
}

}  // namespace korvel
