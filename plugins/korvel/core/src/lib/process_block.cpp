#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/numeric.h"
#include "korvel/suppressor.h"
#include "suppressor_state.h"
#include "transient.h"

namespace korvel {

namespace {

// Samples per piece of a run: the pitch tracker's inputs of one piece sit on the stack.
constexpr std::size_t kPiece = 256;

// What a piece reads for a right input the caller did not pass.
constexpr std::array<float, kPiece> kSilence{};

bool same_bits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// True when one more smoother step would leave all four values bit for bit as they are: every
// later step then does the same, as long as the targets stay, so the steps can be left out.
bool smoothers_settled(const SuppressorState& s, bool delta) {
    const float c = s.smoother_coeff;
    const auto still = [c](float value, float target) {
        return same_bits(value + (target - value) * c, value);
    };
    return still(s.mix_smoother, s.mix_target) && still(s.gain_smoother, s.gain_target) &&
           still(s.bypass_smoother, s.settings.bypass ? 1.0f : 0.0f) &&
           still(s.delta_smoother, delta ? 1.0f : 0.0f);
}

[[gnu::always_inline]] inline __m128 abs4(__m128 x) {
    return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// clean_input on four values: the clamp as max then min gives the same value for every finite
// input, and non-finite ones become 0 whatever the clamp made of them.
[[gnu::always_inline]] inline __m128 clean4(__m128 x) {
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128 non_finite =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(x), exponent), exponent));
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-64.0f)), _mm_set1_ps(64.0f));
    const __m128 tiny = _mm_cmplt_ps(abs4(x), _mm_set1_ps(1e-20f));
    return _mm_andnot_ps(_mm_or_ps(non_finite, tiny), x);
}

// The smoother values of four samples, one lane a sample, and the running peaks. Peak
// candidates are never NaN, so the lanes' maxima folded together are the sample-order maximum.
// While the smoothers glide, `smoothers` holds mix, gain, bypass and DELTA after the last sample
// taken and `targets` where they head.
struct Lanes {
    __m128 mix, gain, bypass, delta;
    __m128 input_peak, output_peak;
    __m128 smoothers, targets, coeff;
};

// The smoother steps of the next k samples (k at most 4), each as process_sample takes it, all
// four smoothers at once; lanes past k repeat the first sample's values.
[[gnu::always_inline]] inline void glide(Lanes& l, std::size_t k) {
    __m128 step[4];
    __m128 v = l.smoothers;
    for (std::size_t j = 0; j < 4; ++j) {
        if (j < k) v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(l.targets, v), l.coeff));
        step[j] = j < k ? v : step[0];
    }
    l.smoothers = v;
    _MM_TRANSPOSE4_PS(step[0], step[1], step[2], step[3]);
    l.mix = step[0];
    l.gain = step[1];
    l.bypass = step[2];
    l.delta = step[3];
}

// One channel of four samples: the ring slots read and refilled, the output formed as
// process_sample forms it; returns the output.
[[gnu::always_inline]] inline __m128 mix_channel(Lanes& l, __m128 x, float* ring,
                                                 float* accumulator) {
    const __m128 dry = _mm_loadu_ps(ring);
    const __m128 wet = _mm_loadu_ps(accumulator);
    _mm_storeu_ps(accumulator, _mm_setzero_ps());
    _mm_storeu_ps(ring, x);
    __m128 y = _mm_mul_ps(_mm_add_ps(dry, _mm_mul_ps(_mm_sub_ps(wet, dry), l.mix)), l.gain);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(dry, y), l.bypass));
    __m128 o = _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(dry, wet), y), l.delta));
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128 non_finite =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(o), exponent), exponent));
    o = _mm_andnot_ps(non_finite, o);
    // keep_max(peak, c) is c > peak ? c : peak, which is what maxps(c, peak) returns.
    l.input_peak = _mm_max_ps(abs4(x), l.input_peak);
    l.output_peak = _mm_max_ps(abs4(o), l.output_peak);
    return o;
}

// Where one piece reads and writes, from its first sample on. Both channels' pointers are
// always valid: a missing right input reads silence, a missing right output goes to scratch.
struct RunBuffers {
    const float* in[2];
    float* out[2];
    float* ring[2];
    float* accumulator[2];
};

// Four samples from offset i with the smoother values in l: cleaned inputs into the rings,
// outputs, and for each sample the largest squared input (power) and the pitch tracker's input
// (feed).
template <std::size_t Channels>
[[gnu::always_inline]] inline void mix_four(Lanes& l, const RunBuffers& b, std::size_t i,
                                            float* power, float* feed) {
    // Both inputs are read before any output is written, for in-place use.
    const __m128 x0 = clean4(_mm_loadu_ps(b.in[0] + i));
    const __m128 x1 = Channels == 2 ? clean4(_mm_loadu_ps(b.in[1] + i)) : _mm_setzero_ps();
    _mm_storeu_ps(b.out[0] + i, mix_channel(l, x0, b.ring[0] + i, b.accumulator[0] + i));
    // std::max(0, x * x) is 0 < q ? q : 0, maxps(q, 0); likewise for the second channel.
    __m128 p = _mm_max_ps(_mm_mul_ps(x0, x0), _mm_setzero_ps());
    if constexpr (Channels == 2) {
        const __m128 o1 = mix_channel(l, x1, b.ring[1] + i, b.accumulator[1] + i);
        _mm_storeu_ps(b.out[1] + i, o1);
        p = _mm_max_ps(_mm_mul_ps(x1, x1), p);
        _mm_storeu_ps(feed, _mm_mul_ps(_mm_add_ps(x0, x1), _mm_set1_ps(0.5f)));
    } else {
        _mm_storeu_ps(b.out[1] + i, _mm_setzero_ps());
        _mm_storeu_ps(feed, x0);
    }
    _mm_storeu_ps(power, p);
}

// The last k < 4 samples of a piece through copies padded with the first of them, whose lanes
// repeat its peak candidates and so change no peak; only the k real results are kept.
template <std::size_t Channels, bool Gliding>
void mix_tail(Lanes& l, const RunBuffers& b, std::size_t i, std::size_t k, float* power,
              float* feed) {
    if constexpr (Gliding) glide(l, k);
    std::array<std::array<float, 4>, 2> in{}, out{}, ring{}, accumulator{};
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t from = j < k ? i + j : i;
            in[ch][j] = b.in[ch][from];
            ring[ch][j] = b.ring[ch][from];
            accumulator[ch][j] = b.accumulator[ch][from];
        }
    }
    const RunBuffers padded{{in[0].data(), in[1].data()},
                            {out[0].data(), out[1].data()},
                            {ring[0].data(), ring[1].data()},
                            {accumulator[0].data(), accumulator[1].data()}};
    mix_four<Channels>(l, padded, 0, power, feed);
    for (std::size_t j = 0; j < k; ++j) {
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            b.ring[ch][i + j] = ring[ch][j];
            b.accumulator[ch][i + j] = accumulator[ch][j];
        }
        b.out[0][i + j] = out[0][j];
        b.out[1][i + j] = out[1][j];
    }
}

float fold_lanes(__m128 v) {
    alignas(16) float lane[4];
    _mm_store_ps(lane, v);
    float m = lane[0];
    for (int j = 1; j < 4; ++j) m = dsp::keep_max(m, lane[j]);
    return m;
}

// The serial part of process_sample: envelopes, transient, energy and the pitch tracker's
// filters.
struct Follower {
    float envelope_fast, envelope_slow, transient, energy;
    dsp::Biquad lowpass_a, lowpass_b;
    float fast_coeff, slow_coeff, decay;
};

// One sample's serial steps; with FeedPitch, feed goes through the pitch tracker's filters.
template <bool FeedPitch>
[[gnu::always_inline]] inline void follow(Follower& f, float p_max, float& feed) {
    f.envelope_fast += f.fast_coeff * (p_max - f.envelope_fast);
    f.envelope_slow += f.slow_coeff * (p_max - f.envelope_slow);
    f.transient =
        std::max(transient_reading(f.envelope_fast, f.envelope_slow), f.transient * f.decay);
    f.energy += p_max;
    if constexpr (FeedPitch) feed = f.lowpass_b.process(f.lowpass_a.process(feed));
}

// One piece of up to kPiece samples, four at a time: the smoother values broadcast when they
// stand still, stepped while they glide; the serial steps of each four follow their mixing in
// the same loop, so that the processor overlaps the two. Works on copies that stay in
// registers.
template <std::size_t Channels, bool Gliding, bool FeedPitch>
void mix_piece(Lanes& lanes, Follower& follower, const RunBuffers& b, std::size_t m, float* feed) {
    Lanes l = lanes;
    Follower f = follower;
    alignas(16) float power[4];
    const std::size_t whole = m & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4) {
        if constexpr (Gliding) glide(l, 4);
        mix_four<Channels>(l, b, i, power, &feed[i]);
        for (std::size_t j = 0; j < 4; ++j) follow<FeedPitch>(f, power[j], feed[i + j]);
    }
    if (whole < m) {
        mix_tail<Channels, Gliding>(l, b, whole, m - whole, power, &feed[whole]);
        for (std::size_t j = 0; whole + j < m; ++j) {
            follow<FeedPitch>(f, power[j], feed[whole + j]);
        }
    }
    lanes = l;
    follower = f;
}

template <std::size_t Channels, bool Gliding>
void mix_piece(Lanes& l, Follower& f, const RunBuffers& b, std::size_t m, float* feed,
               bool feed_pitch) {
    if (feed_pitch) {
        mix_piece<Channels, Gliding, true>(l, f, b, m, feed);
    } else {
        mix_piece<Channels, Gliding, false>(l, f, b, m, feed);
    }
}

// process_sample's work for n samples that neither reach the next frame nor pass the end of
// the rings: the same operations in the same order on every value.
template <std::size_t Channels>
void run(SuppressorState& s, const float* in_left, const float* in_right, float* out_left,
         float* out_right, std::size_t n, bool delta) {
    const std::size_t p = s.write_pos;
    Lanes l{};
    l.input_peak = _mm_set1_ps(s.input_peak);
    l.output_peak = _mm_set1_ps(s.output_peak);
    l.coeff = _mm_set1_ps(s.smoother_coeff);
    l.targets = _mm_setr_ps(s.mix_target, s.gain_target, s.settings.bypass ? 1.0f : 0.0f,
                            delta ? 1.0f : 0.0f);
    PitchTracker& tracker = s.pitch_tracker;
    Follower f{s.envelope_fast,      s.envelope_slow,   s.transient,
               s.energy_accumulator, tracker.lowpass_a, tracker.lowpass_b,
               s.fast_coeff,         s.slow_coeff,      s.transient_decay};
    const bool feed_pitch = s.settings.tone_guard > 0.0f;

    alignas(16) std::array<float, kPiece> feed;
    alignas(16) std::array<float, kPiece> dropped;  // the right output nobody asked for
    for (std::size_t start = 0; start < n; start += kPiece) {
        const std::size_t m = std::min(kPiece, n - start);
        const RunBuffers b{{in_left + start, in_right ? in_right + start : kSilence.data()},
                           {out_left + start, out_right ? out_right + start : dropped.data()},
                           {s.input_ring[0].data() + p + start, s.input_ring[1].data() + p + start},
                           {s.output_accumulator[0].data() + p + start,
                            s.output_accumulator[1].data() + p + start}};
        // Once the smoothers stand still they stay so: the targets are fixed for the block.
        if (smoothers_settled(s, delta)) {
            l.mix = _mm_set1_ps(s.mix_smoother);
            l.gain = _mm_set1_ps(s.gain_smoother);
            l.bypass = _mm_set1_ps(s.bypass_smoother);
            l.delta = _mm_set1_ps(s.delta_smoother);
            mix_piece<Channels, false>(l, f, b, m, feed.data(), feed_pitch);
        } else {
            l.smoothers =
                _mm_setr_ps(s.mix_smoother, s.gain_smoother, s.bypass_smoother, s.delta_smoother);
            mix_piece<Channels, true>(l, f, b, m, feed.data(), feed_pitch);
            alignas(16) float v[4];
            _mm_store_ps(v, l.smoothers);
            s.mix_smoother = v[0];
            s.gain_smoother = v[1];
            s.bypass_smoother = v[2];
            s.delta_smoother = v[3];
        }
        if (feed_pitch) tracker.push_filtered(feed.data(), m);
    }

    s.input_peak = fold_lanes(l.input_peak);
    s.output_peak = fold_lanes(l.output_peak);
    s.envelope_fast = f.envelope_fast;
    s.envelope_slow = f.envelope_slow;
    s.transient = f.transient;
    s.energy_accumulator = f.energy;
    if (feed_pitch) {
        tracker.lowpass_a = f.lowpass_a;
        tracker.lowpass_b = f.lowpass_b;
    }
    s.write_pos = p + n == s.fft_size ? 0 : p + n;
    s.hop_counter += n;
}

}  // namespace

void Suppressor::process_block(const float* in_left, const float* in_right, float* out_left,
                               float* out_right, std::size_t frames, bool delta) {
    SuppressorState& s = *state_;
    for (std::size_t i = 0; i < frames;) {
        // Up to the next frame or the end of the rings, whichever comes first.
        const std::size_t n =
            std::min({frames - i, s.hop - s.hop_counter, s.fft_size - s.write_pos});
        const float* r = in_right ? in_right + i : nullptr;
        float* w = out_right ? out_right + i : nullptr;
        if (s.channels == 2) {
            run<2>(s, in_left + i, r, out_left + i, w, n, delta);
        } else {
            run<1>(s, in_left + i, r, out_left + i, w, n, delta);
        }
        i += n;
        if (s.hop_counter == s.hop) {
            s.hop_counter = 0;
            analyse_frame(s);
        }
    }
}

}  // namespace korvel
