#include <algorithm>
#include <cmath>
#include <cstring>

#include "detection.h"

#include <immintrin.h>

#include "curve_ops.h"
#include "dsp/cpu_features.h"
#include "dsp/numeric.h"
#include "korvel/static_cut.h"
#include "log_exp.h"
#include "suppressor_state.h"
#include "vector_types.h"

namespace korvel {

namespace {

constexpr std::size_t kNoteCentre = DISPLAY_BINS;  // note_template entry of the pitch's point

// 10 log10(max(power, 1e-30)), at least -160, over a whole curve; may work in place.
void level_db(const DisplayCurve& power, DisplayCurve& level) {
    level_db_single(power.data(), level.data(), DISPLAY_BINS);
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

namespace {

// Time smoothing, level and peak bridging of one channel, from its display power; the
// bridged level as power.
[[gnu::always_inline]] inline void bridge_channel(SuppressorState& s, std::size_t ch) {
    ChannelScratch& f = s.frame.channel[ch];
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
    }
    level_db(sp, f.level);

    bridge_peaks(f.level, s.bridge_distance, f.bridged);
    for (float& b : f.bridged) b = b / 10.0f;
    exp10_single(f.bridged.data(), f.bridged.data(), DISPLAY_BINS);
}

// The smoothed level in dB and its prominent points, from the frequency-smoothed power.
[[gnu::always_inline]] inline void find_prominent(SuppressorState& s, std::size_t ch) {
    ChannelScratch& f = s.frame.channel[ch];
    DisplayCurve& level = f.smoothed;  // F
    level_db(level, level);

    window_max(level, s.wide_halfwidth, f.window_max);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        f.prominent[k] = level[k] > f.window_max[k] - 24.0f ? 1.0f : 0.0f;
    }
}

// Time smoothing, level, peak bridging, frequency smoothing and prominence of every channel,
// from its display power. The channels' box means run side by side. The loops here run as wide
// as the caller's instruction set.
[[gnu::always_inline]] inline void shape(SuppressorState& s) {
    const std::size_t h = s.narrow_halfwidth;
    ChannelScratch& a = s.frame.channel[0];
    ChannelScratch& b = s.frame.channel[1];
    for (std::size_t ch = 0; ch < s.channels; ++ch) bridge_channel(s, ch);
    if (s.channels == 2) {
        box_mean_pair(a.bridged, b.bridged, h, a.smoothed, b.smoothed);
        box_mean_pair(a.smoothed, b.smoothed, h, a.smoothed, b.smoothed);
    } else {
        box_mean(a.bridged, h, a.smoothed);
        box_mean(a.smoothed, h, a.smoothed);
    }
    for (std::size_t ch = 0; ch < s.channels; ++ch) find_prominent(s, ch);
}

}  // namespace

void shape_channels(SuppressorState& s) {
    dsp::run_widest<shape>(s);
}

namespace {

// Takes the last refit into the baseline, except where it is not finite (v - v is 0 exactly for
// finite v), and makes the next refit's weights and, from the third refit on, its clipped
// targets, at points k .. k + lanes - 1 (also into weights and targets: the level where the
// targets are not made); as many points at a time as V holds, in the caller's instruction set.
template <class V, bool Take, bool Next, bool Targets>
[[gnu::always_inline]] inline void step_points(ChannelScratch& f, std::size_t k, V& weights,
                                               V& targets) {
    V t = load<V>(&f.baseline[k]);
    if constexpr (Take) {
        const V v = load<V>(&f.refit[k]);
        t = v - v == 0.0f ? v : t;
        store(&f.baseline[k], t);
    }
    if constexpr (Next) {
        const V level = load<V>(&f.smoothed[k]);
        weights = level > t - 9.0f ? load<V>(&f.prominent[k]) : V{};
        store(&f.weights[k], weights);
        targets = level;
        // std::min(level, t + 2): the bound where it is below the level.
        if constexpr (Targets) {
            const V bound = t + 2.0f;
            targets = bound < level ? bound : level;
            store(&f.targets[k], targets);
        }
    }
}

template <class V, bool Take, bool Next, bool Targets>
[[gnu::always_inline]] inline void step_refit(ChannelScratch& f) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    static_assert(DISPLAY_BINS % kLanes == 0);
    V weights, targets;
    for (std::size_t k = 0; k < DISPLAY_BINS; k += kLanes)
        step_points<V, Take, Next, Targets>(f, k, weights, targets);
}

// Without AVX-512 the step leaves no hint.
template <bool Take, bool Next, bool Targets>
void step_refit_sse2(ChannelScratch& f, FitHint& hint) {
    step_refit<Floats4, Take, Next, Targets>(f);
    hint.weights = nullptr;
}

template <bool Take, bool Next, bool Targets>
__attribute__((target(DSP_AVX2))) void step_refit_avx2(ChannelScratch& f, FitHint& hint) {
    step_refit<Floats8, Take, Next, Targets>(f);
    hint.weights = nullptr;
}

// With AVX-512 the step also leaves the next fit what that fit's scans would find, from the
// curves in its registers.
template <bool Take, bool Next, bool Targets>
__attribute__((target(DSP_AVX512))) void step_refit_avx512(ChannelScratch& f, FitHint& hint) {
    if constexpr (!Next) {
        step_refit<Floats16, Take, Next, Targets>(f);
        hint.weights = nullptr;
    } else {
        const FitScratch& p = f.fit_sums;
        std::size_t first = DISPLAY_BINS;
        std::size_t k = 0;
        Floats16 weights, targets;
        // The changed terms until the first, then the changed weights alone.
        for (; first == DISPLAY_BINS && k < DISPLAY_BINS; k += 16) {
            step_points<Floats16, Take, Next, Targets>(f, k, weights, targets);
            const ChangedTerms changed =
                changed_terms_avx512(__m512(weights), __m512(targets), p, k);
            hint.changed_weights[k / 16] = changed.weights;
            if (changed.terms != 0)
                first = k + static_cast<std::size_t>(__builtin_ctz(changed.terms));
        }
        for (; k < DISPLAY_BINS; k += 16) {
            step_points<Floats16, Take, Next, Targets>(f, k, weights, targets);
            hint.changed_weights[k / 16] = changed_weights_avx512(__m512(weights), p, k);
        }
        const __m512i bits = _mm512_loadu_si512(hint.changed_weights.data());
        hint.changed_sixteens = _mm512_test_epi16_mask(bits, bits);
        hint.first_changed_term = first;
        hint.weights = &f.weights;
        hint.targets = Targets ? &f.targets : &f.smoothed;
    }
}

// The inputs of refit r + 1 after refit r (r = -1 before the first): the first two refits fit
// the level itself, the last six the clipped targets.
using StepForm = void (*)(ChannelScratch&, FitHint&);
template <StepForm Step, StepForm StepTake, StepForm StepTargets, StepForm StepLast>
void step_after(ChannelScratch& f, int r, FitHint& hint) {
    if (r < 0) {
        Step(f, hint);
    } else if (r == 0) {
        StepTake(f, hint);
    } else if (r < 7) {
        StepTargets(f, hint);
    } else {
        StepLast(f, hint);
    }
}

}  // namespace

void after_refit_sse2(ChannelScratch& f, int r, FitHint& hint) {
    step_after<step_refit_sse2<false, true, false>, step_refit_sse2<true, true, false>,
               step_refit_sse2<true, true, true>, step_refit_sse2<true, false, false>>(f, r, hint);
}

void after_refit_avx2(ChannelScratch& f, int r, FitHint& hint) {
    step_after<step_refit_avx2<false, true, false>, step_refit_avx2<true, true, false>,
               step_refit_avx2<true, true, true>, step_refit_avx2<true, false, false>>(f, r, hint);
}

void after_refit_avx512(ChannelScratch& f, int r, FitHint& hint) {
    step_after<step_refit_avx512<false, true, false>, step_refit_avx512<true, true, false>,
               step_refit_avx512<true, true, true>, step_refit_avx512<true, false, false>>(f, r,
                                                                                           hint);
}

namespace {

void after_refit(ChannelScratch& f, int r, FitHint& hint) {
    dsp::widest<after_refit_sse2, after_refit_avx2, after_refit_avx512>(f, r, hint);
}

const DisplayCurve& refit_targets(const ChannelScratch& f, int r) {
    return r < 2 ? f.smoothed : f.targets;
}

// Whether refit r of a channel fits what the fit before it fitted: the first fit and the first
// two refits all fit the level, so with equal weights they give equal values; the fit is then
// skipped, its result taken from the one before.
bool repeats_last_fit(ChannelScratch& c, int r, std::size_t wide) {
    if (r > 1 || !same_fit_weights(c.weights, wide, c.fit_sums)) return false;
    if (r == 0) c.refit = c.baseline;  // the first fit's values; refit 1 finds refit 0's in refit
    return true;
}

}  // namespace

// The baseline of every channel: the first fit on the prominent points, then the eight refits,
// each with the hint its curves' step left.
void fit_baselines(SuppressorState& s) {
    const std::size_t wide = s.wide_halfwidth;
    ChannelScratch& a = s.frame.channel[0];
    ChannelScratch& b = s.frame.channel[1];
    FitHint& hint_a = s.frame.fit_hint[0];
    FitHint& hint_b = s.frame.fit_hint[1];
    if (s.channels == 2) {
        local_linear_fit_pair(a.prominent, a.smoothed, b.prominent, b.smoothed, wide, a.baseline,
                              b.baseline, a.fit_sums, b.fit_sums);
        after_refit(a, -1, hint_a);
        after_refit(b, -1, hint_b);
        for (int r = 0; r < 8; ++r) {
            const bool skip_a = repeats_last_fit(a, r, wide);
            const bool skip_b = repeats_last_fit(b, r, wide);
            if (!skip_a && !skip_b) {
                local_linear_fit_pair(a.weights, refit_targets(a, r), b.weights,
                                      refit_targets(b, r), wide, a.refit, b.refit, a.fit_sums,
                                      b.fit_sums, &hint_a, &hint_b);
            } else if (!skip_a) {
                local_linear_fit(a.weights, refit_targets(a, r), wide, a.refit, a.fit_sums,
                                 &hint_a);
            } else if (!skip_b) {
                local_linear_fit(b.weights, refit_targets(b, r), wide, b.refit, b.fit_sums,
                                 &hint_b);
            }
            after_refit(a, r, hint_a);
            after_refit(b, r, hint_b);
        }
        return;
    }
    local_linear_fit(a.prominent, a.smoothed, wide, a.baseline, a.fit_sums);
    after_refit(a, -1, hint_a);
    for (int r = 0; r < 8; ++r) {
        if (!repeats_last_fit(a, r, wide)) {
            local_linear_fit(a.weights, refit_targets(a, r), wide, a.refit, a.fit_sums, &hint_a);
        }
        after_refit(a, r, hint_a);
    }
}

namespace {

// static_cut_db and keep_max (a > b ? a : b, which keeps b on a tie or a NaN) over the points, as
// many at a time as V holds, with the scalar expressions' operations in their order; the
// instruction set is the caller's.
template <class V>
[[gnu::always_inline]] inline void demand_points(SuppressorState& s, std::size_t ch) {
    using Mask = decltype(V{} > V{});
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    FrameScratch& frame = s.frame;
    const ChannelScratch& f = frame.channel[ch];
    const DisplayCurve& level = f.smoothed;  // F
    Snapshot& snap = s.snapshot;
    const Settings& set = s.settings;
    const float kw = knee_width_db(set.knee);
    const float half_knee = kw / 2.0f;
    const float minus_half_knee = -kw / 2.0f;
    const float twice_knee = 2.0f * kw;
    const float slope = ratio_slope(set.ratio);
    const float depth = set.depth;
    const Mask sounding = Mask{} - (frame.silent ? 0 : 1);
    static_assert(DISPLAY_BINS % kLanes == 0);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += kLanes) {
        const V l = load<V>(&level[k]);
        const V b = load<V>(&f.baseline[k]);
        const V shown_level = load<V>(&snap.smoothed_db[k]);
        const V shown_baseline = load<V>(&snap.baseline_db[k]);
        store(&snap.smoothed_db[k], l > shown_level ? l : shown_level);
        store(&snap.baseline_db[k], b > shown_baseline ? b : shown_baseline);
        const Mask demands = sounding & (l > -130.0f) & (load<V>(&f.prominent[k]) != 0.0f);
        const V e = l - b;
        const V x = (load<V>(&s.focus_db[k]) + e) - set.threshold;
        const V t = x + half_knee;
        const V quadratic = (t * t) / twice_knee;
        const V part = x <= minus_half_knee ? V{} : (x >= half_knee ? x : quadratic);
        const V cut = slope * part;
        const V limited = depth < cut ? V{} + depth : cut;
        const V c = (1.0f - load<V>(&s.tone_mask[k])) * limited;
        const V u = load<V>(&frame.excess_max[k]);
        const V target = load<V>(&s.target_cut[k]);
        store(&frame.excess_max[k], (demands & (e > u)) ? e : u);
        store(&s.target_cut[k], (demands & (c > target)) ? c : target);
    }
}

}  // namespace

void demand_channel_sse2(SuppressorState& s, std::size_t ch) {
    demand_points<Floats4>(s, ch);
}

__attribute__((target("avx2"))) void demand_channel_avx2(SuppressorState& s, std::size_t ch) {
    demand_points<Floats8>(s, ch);
}

// The channel's curves into the snapshot and its demand into the frame's cut.
void demand_channel(SuppressorState& s, std::size_t ch) {
    dsp::widest<demand_channel_sse2, demand_channel_avx2>(s, ch);
}

namespace {

// Template learning, the shared demand's smoothing, ballistics, band weight and transient
// relief; as wide as the caller's instruction set.
[[gnu::always_inline]] inline void finish(SuppressorState& s) {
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

}  // namespace

void finish_cut(SuppressorState& s) {
    dsp::run_widest<finish>(s);
}

}  // namespace korvel
