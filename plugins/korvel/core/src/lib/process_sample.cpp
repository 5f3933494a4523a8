/*
 * Runs once per stereo sample. It eases the mix, gain, bypass and delta controls toward their
 * targets, then for each channel swaps the cleaned input into the ring at write_pos. The sample
 * read back from that slot is the dry signal, and the output_accumulator slot gives the wet
 * signal. After mixing, it updates peaks, envelopes and the pitch tracker. Every hop samples it
 * calls analyse_frame, which overlap-adds into later accumulator slots.
 */
#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"
#include "korvel/suppressor.h"
#include "suppressor_state.h"
#include "transient.h"

namespace korvel {

namespace {

float clean_input(float x) {
    if (!dsp::is_finite_bits(x)) return 0.0f;
    x = std::clamp(x, -64.0f, 64.0f);
    // Magnitudes below 1e-20 become exactly 0; for example 1e-25 returns 0.
    return std::fabs(x) < 1e-20f ? 0.0f : x;
}

}  // namespace

StereoSample Suppressor::process_sample(float left, float right, bool delta) {
    SuppressorState& s = *state_;
    const float c = s.smoother_coeff;
    s.mix_smoother += (s.mix_target - s.mix_smoother) * c;
    s.gain_smoother += (s.gain_target - s.gain_smoother) * c;
    s.bypass_smoother += ((s.settings.bypass ? 1.0f : 0.0f) - s.bypass_smoother) * c;
    s.delta_smoother += ((delta ? 1.0f : 0.0f) - s.delta_smoother) * c;

    const std::size_t p = s.write_pos;
    const float in[2] = {left, right};
    float out[2] = {0.0f, 0.0f};
    float cleaned[2] = {0.0f, 0.0f};
    float p_max = 0.0f;
    for (std::size_t ch = 0; ch < s.channels; ++ch) {
        const float x = clean_input(in[ch]);
        cleaned[ch] = x;
        const float dry = s.input_ring[ch][p];
        const float wet = s.output_accumulator[ch][p];
        // Zeroed after reading, so the next overlap-add pass into this slot starts from nothing.
        s.output_accumulator[ch][p] = 0.0f;
        s.input_ring[ch][p] = x;

        float y = (dry + (wet - dry) * s.mix_smoother) * s.gain_smoother;
        y = y + (dry - y) * s.bypass_smoother;
        // Full delta outputs what the processing removed: dry 0.5 and wet 0.3 give 0.2.
        float o = y + ((dry - wet) - y) * s.delta_smoother;
        if (!dsp::is_finite_bits(o)) o = 0.0f;
        out[ch] = o;

        s.input_peak = dsp::keep_max(s.input_peak, std::fabs(x));
        s.output_peak = dsp::keep_max(s.output_peak, std::fabs(o));
        // The loudest channel's squared sample, which drives the envelopes.
        p_max = std::max(p_max, x * x);
    }

    s.envelope_fast += s.fast_coeff * (p_max - s.envelope_fast);
    s.envelope_slow += s.slow_coeff * (p_max - s.envelope_slow);
    s.transient = std::max(transient_reading(s.envelope_fast, s.envelope_slow),
                           s.transient * s.transient_decay);

    s.energy_accumulator += p_max;

    if (s.settings.tone_guard > 0.0f) {
        s.pitch_tracker.push(s.channels == 2 ? (cleaned[0] + cleaned[1]) * 0.5f : cleaned[0]);
    }

    if (++s.write_pos == s.fft_size) s.write_pos = 0;
    if (++s.hop_counter == s.hop) {
        s.hop_counter = 0;
        analyse_frame(s);
    }
    return {out[0], out[1]};
}

}  // namespace korvel
