#include <algorithm>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

#include "dsp/cpu_features.h"
#include "dsp/numeric.h"
#include "log_exp.h"
#include "suppressor_state.h"

namespace korvel {

void analyse_frame(SuppressorState& s) {
    begin_frame(s);
    // A channel's detection depends only on its own measurement, and the channels meet only in
    // maxima, so the baseline fits of both channels can run side by side.
    for (std::size_t ch = 0; ch < s.channels; ++ch) measure_channel(s, ch);
    shape_channels(s);
    // The level is monotonic in the power, so the louder channel's level is the level of the
    // larger power: one logarithm per point however many channels.
    DisplayCurve& db = s.frame.scratch;
    log10_single(db.data(), db.data(), DISPLAY_BINS);
    DisplayCurve& spectrum = s.snapshot.spectrum_db;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        spectrum[k] = dsp::keep_max(spectrum[k], 10.0f * db[k]);
    }
    fit_baselines(s);
    for (std::size_t ch = 0; ch < s.channels; ++ch) demand_channel(s, ch);
    finish_cut(s);
    resynthesise(s);

    Snapshot& snap = s.snapshot;
    snap.pitch_hz = s.frame.pitch;
    snap.input_peak = s.input_peak;
    snap.output_peak = s.output_peak;
    snap.transient = s.transient;
    snap.sample_rate = s.sample_rate;
    snap.fft_size = static_cast<std::uint32_t>(s.fft_size);
    snap.channels = s.channels;
    s.input_peak = 0.0f;
    s.output_peak = 0.0f;
    s.snapshot_ready = true;
}

namespace {

// One display point's power from the bins' powers, and the frame's largest floored power.
[[gnu::always_inline]] inline void display_point(const SuppressorState& s, const float* power,
                                                 std::size_t k, std::size_t ch, DisplayCurve& out,
                                                 DisplayCurve& db) {
    const DisplayBin& d = s.display_map[k];
    float value;
    if (d.end > d.start) {
        float sum = 0.0f;
        for (std::size_t j = d.start; j < d.end; ++j) sum += power[j];
        value = sum / static_cast<float>(d.end - d.start);
    } else {
        value = (1.0f - d.frac) * power[d.start] + d.frac * power[d.start + 1];
    }
    value *= s.power_norm;
    out[k] = value;
    const float floored = std::max(value, 1e-20f);
    db[k] = ch == 0 ? floored : std::max(db[k], floored);
}

// The mean of each lane's bins for a block of points that all sum, four steps at a time from
// contiguous loads: a 4x4 transpose per half turns point rows into steps, each lane's sum still
// taking its bins in ascending order and adding +0 once its bins are done, as the gathers do.
// Needs first[7] + 4 * ceil(most / 4) <= the number of powers.
__attribute__((target("avx2"))) __m256 summed_means_avx2(const float* power,
                                                         const std::int32_t* first, __m256i count,
                                                         std::int32_t most) {
    __m256 sum = _mm256_setzero_ps();
    for (std::int32_t j = 0; j < most; j += 4) {
        __m256 r[4];
        for (int l = 0; l < 4; ++l) {
            r[l] = _mm256_loadu2_m128(power + first[l + 4] + j, power + first[l] + j);
        }
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
        const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
        const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 step[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                                _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
        for (int i = 0; i < 4 && j + i < most; ++i) {
            const __m256 active =
                _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(j + i)));
            sum = _mm256_add_ps(sum, _mm256_and_ps(step[i], active));
        }
    }
    return _mm256_div_ps(sum, _mm256_cvtepi32_ps(count));
}

// display_point for the points k .. k + 7 at once. A mean's lane sums its own bins in their order,
// gathered one bin a step; a lane whose bins are done adds +0, which leaves a sum of powers as it
// is. Every lane also interpolates, and a point that has no bins to sum takes that. Blocks that
// only sum, or only interpolate within eight bins, read contiguous powers instead of gathering.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void display_block_avx2(
    const SuppressorState& s, const float* power, std::size_t k, std::size_t ch, DisplayCurve& out,
    DisplayCurve& db) {
    const std::int32_t* firsts = &s.display_first[k];
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firsts));
    const __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.display_count[k]));
    const std::int32_t most = s.display_block_count[k / 8];
    const std::size_t powers = s.bin_power.size();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 summed = _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_setzero_si256()));
    const int summing = _mm256_movemask_ps(summed);
    __m256 point;
    if (summing == 0xff &&
        static_cast<std::size_t>(firsts[7]) + static_cast<std::size_t>((most + 3) & ~3) <= powers) {
        point = summed_means_avx2(power, firsts, count, most);
    } else if (summing == 0 && firsts[7] - firsts[0] <= 6 &&
               static_cast<std::size_t>(firsts[0]) + 8 <= powers) {
        // The block's bin pairs lie within eight powers: permuted from one load.
        const __m256 near = _mm256_loadu_ps(power + firsts[0]);
        const __m256i at = _mm256_sub_epi32(first, _mm256_set1_epi32(firsts[0]));
        const __m256 frac = _mm256_loadu_ps(&s.display_frac[k]);
        const __m256 below = _mm256_permutevar8x32_ps(near, at);
        const __m256 above = _mm256_permutevar8x32_ps(near, _mm256_add_epi32(at, one));
        point = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), frac), below),
                              _mm256_mul_ps(frac, above));
    } else {
        __m256 sum = _mm256_setzero_ps();
        __m256i step = _mm256_setzero_si256();
        for (std::int32_t j = 0; j < most; ++j, step = _mm256_add_epi32(step, one)) {
            const __m256 active = _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, step));
            const __m256 v = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), power,
                                                      _mm256_add_epi32(first, step), active, 4);
            sum = _mm256_add_ps(sum, v);
        }
        // Interpolated lanes divide their zero sum by 1, not 0, so that no invalid operation is
        // raised.
        const __m256 mean = _mm256_div_ps(sum, _mm256_cvtepi32_ps(_mm256_max_epi32(count, one)));
        point = mean;
        if (summing != 0xff) {
            const __m256 frac = _mm256_loadu_ps(&s.display_frac[k]);
            const __m256 below = _mm256_i32gather_ps(power, first, 4);
            const __m256 above = _mm256_i32gather_ps(power, _mm256_add_epi32(first, one), 4);
            const __m256 between =
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), frac), below),
                              _mm256_mul_ps(frac, above));
            point = _mm256_blendv_ps(between, mean, summed);
        }
    }
    const __m256 value = _mm256_mul_ps(point, _mm256_set1_ps(s.power_norm));
    _mm256_storeu_ps(&out[k], value);
    // std::max(value, 1e-20f) keeps value unless value < 1e-20 (so NaN stays), likewise below.
    const __m256 tiny = _mm256_set1_ps(1e-20f);
    const __m256 floored = _mm256_blendv_ps(value, tiny, _mm256_cmp_ps(value, tiny, _CMP_LT_OQ));
    if (ch == 0) {
        _mm256_storeu_ps(&db[k], floored);
    } else {
        const __m256 old = _mm256_loadu_ps(&db[k]);
        _mm256_storeu_ps(&db[k],
                         _mm256_blendv_ps(old, floored, _mm256_cmp_ps(old, floored, _CMP_LT_OQ)));
    }
}

// Every display point, eight at a time: one call per channel, whose blocks are inlined.
__attribute__((target("avx2"))) void display_points_avx2(const SuppressorState& s,
                                                         const float* power, std::size_t ch,
                                                         DisplayCurve& out, DisplayCurve& db) {
    static_assert(DISPLAY_BINS % 8 == 0);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 8) display_block_avx2(s, power, k, ch, out, db);
}

// Windowed forward transform of the ring, oldest sample first, and the power per display point;
// the frame's scratch keeps the largest floored power over the channels so far. Its loops run
// as wide as the caller's instruction set (Wide: AVX2 or wider, whose display points are
// gathered in AVX2); IEEE arithmetic gives the same values in each.
template <bool Wide>
[[gnu::always_inline]] inline void measure(SuppressorState& s, std::size_t ch) {
    const std::size_t n = s.fft_size;
    const std::size_t p = s.write_pos;
    const float* ring = s.input_ring[ch].data();
    const float* w = s.analysis_window.data();
    float* t = s.fft_scratch.data();
    const std::size_t first = n - p;  // ring slots p..n-1 come first
    for (std::size_t i = 0; i < first; ++i) t[i] = ring[p + i] * w[i];
    for (std::size_t i = first; i < n; ++i) t[i] = ring[i - first] * w[i];

    Complex* x = s.fft_buffer[ch].data();
    s.forward_fft->forward(t, x);

    float* power = s.bin_power.data();
    for (std::size_t j = 0; j < s.measured_bins; ++j) {
        const float re = x[j].real();
        const float im = x[j].imag();
        power[j] = re * re + im * im;
    }
    DisplayCurve& out = s.frame.channel[ch].power;
    DisplayCurve& db = s.frame.scratch;
    if constexpr (Wide) {
        display_points_avx2(s, power, ch, out, db);
    } else {
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) display_point(s, power, k, ch, out, db);
    }
}

// Bin i's exponent of its gain, cut / -20 with the cut interpolated between its display points.
[[gnu::always_inline]] inline float cut_exponent(const SuppressorState& s, const float* cut,
                                                 std::size_t i) {
    const BinPlace& b = s.bin_to_display[i];
    return ((1.0f - b.frac) * cut[b.point] + b.frac * cut[b.point + 1]) / -20.0f;
}

// cut_exponent for bins first..end-1, eight at a time. Eight bins whose points reach over at most
// seven cut values (most of the band) take them from one load of the cut, permuted; the others
// one at a time. Returns where the last whole eight end.
__attribute__((target("avx2"))) std::size_t cut_exponents_avx2(const SuppressorState& s,
                                                               const float* cut, std::size_t i,
                                                               std::size_t end, float* exponent) {
    const std::int32_t* point = s.bin_point.data();
    const std::int32_t points = static_cast<std::int32_t>(DISPLAY_BINS);
    for (; i + 8 <= end; i += 8) {
        const std::int32_t low = point[i];
        if (point[i + 7] - low > 6) {
            for (std::size_t j = i; j < i + 8; ++j) exponent[j] = cut_exponent(s, cut, j);
            continue;
        }
        const __m256i at =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(point + i)),
                             _mm256_set1_epi32(low));
        // The cut values from point low on, none read past the curve's end.
        const __m256 near = _mm256_maskload_ps(
            cut + low, _mm256_cmpgt_epi32(_mm256_set1_epi32(points - low),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        const __m256 below = _mm256_permutevar8x32_ps(near, at);
        const __m256 above =
            _mm256_permutevar8x32_ps(near, _mm256_add_epi32(at, _mm256_set1_epi32(1)));
        const __m256 w = _mm256_loadu_ps(s.bin_frac.data() + i);
        const __m256 c = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), w), below),
                                       _mm256_mul_ps(w, above));
        _mm256_storeu_ps(exponent + i, _mm256_div_ps(c, _mm256_set1_ps(-20.0f)));
    }
    return i;
}

// cut_exponents_avx2 sixteen bins at a time, whose points reach over at most fifteen values.
__attribute__((target(DSP_AVX512))) std::size_t cut_exponents_avx512(const SuppressorState& s,
                                                                     const float* cut,
                                                                     std::size_t i, std::size_t end,
                                                                     float* exponent) {
    const std::int32_t* point = s.bin_point.data();
    const std::int32_t points = static_cast<std::int32_t>(DISPLAY_BINS);
    for (; i + 16 <= end; i += 16) {
        const std::int32_t low = point[i];
        if (point[i + 15] - low > 14) {
            for (std::size_t j = i; j < i + 16; ++j) exponent[j] = cut_exponent(s, cut, j);
            continue;
        }
        const __m512i at = _mm512_sub_epi32(_mm512_loadu_si512(point + i), _mm512_set1_epi32(low));
        const std::int32_t left = points - low;
        const __m512 near = _mm512_maskz_loadu_ps(
            static_cast<__mmask16>(left >= 16 ? 0xffffu : (1u << left) - 1u), cut + low);
        // The zero-masked form: GCC 12 warns of the plain one's undefined source.
        const __m512 below = _mm512_maskz_permutexvar_ps(0xffff, at, near);
        const __m512 above =
            _mm512_maskz_permutexvar_ps(0xffff, _mm512_add_epi32(at, _mm512_set1_epi32(1)), near);
        const __m512 w = _mm512_loadu_ps(s.bin_frac.data() + i);
        const __m512 c = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_set1_ps(1.0f), w), below),
                                       _mm512_mul_ps(w, above));
        _mm512_storeu_ps(exponent + i, _mm512_div_ps(c, _mm512_set1_ps(-20.0f)));
    }
    return i;
}

// cut_exponent for bins first..end-1, as wide as Width says (1: SSE2, 8: AVX2, 16: AVX-512).
template <std::size_t Width>
[[gnu::always_inline]] inline void cut_exponents(const SuppressorState& s, const float* cut,
                                                 std::size_t i, std::size_t end, float* exponent) {
    if constexpr (Width == 8) i = cut_exponents_avx2(s, cut, i, end, exponent);
    if constexpr (Width == 16) i = cut_exponents_avx512(s, cut, i, end, exponent);
    for (; i < end; ++i) exponent[i] = cut_exponent(s, cut, i);
}

// The frame's cut as per-bin gains on every channel's spectrum, back to time and overlap-added;
// likewise as wide as the caller's instruction set (Width as for cut_exponents, 1 for SSE2).
template <std::size_t Width>
[[gnu::always_inline]] inline void resynthesis(SuppressorState& s) {
    const std::size_t n = s.fft_size;
    const std::size_t half = n / 2;
    const float low = s.settings.low;
    const float top = std::min(s.settings.high, 0.49f * s.sample_rate);
    const DisplayCurve& cut = s.snapshot.cut_db;
    // Bin frequencies rise with the index, so the bins inside the band are one run; the others
    // have no cut and gain exactly 1 (10^0), as do bins of the run whose cut is 0 at either end.
    const float* hz = s.bin_hz.data();
    std::size_t first = static_cast<std::size_t>(
        std::partition_point(hz, hz + half + 1, [&](float f) { return f < low; }) - hz);
    std::size_t end = static_cast<std::size_t>(
        std::partition_point(hz, hz + half + 1, [&](float f) { return !(f > top); }) - hz);
    end = std::max(end, first);
    float* exponent = s.bin_power.data();  // free once the frame is measured
    cut_exponents<Width>(s, cut.data(), first, end, exponent);
    float* gain = s.bin_gain.data();
    for (std::size_t i = 0; i < first; ++i) gain[i] = 1.0f;
    for (std::size_t i = end; i <= half; ++i) gain[i] = 1.0f;
    while (first < end && exponent[first] == 0.0f) gain[first++] = 1.0f;
    while (end > first && exponent[end - 1] == 0.0f) gain[--end] = 1.0f;
    exp10_single(exponent + first, gain + first, end - first);

    const std::size_t p = s.write_pos;
    const float* w = s.analysis_window.data();
    const float scale = 1.0f / (4.0f * static_cast<float>(n));  // a power of two: exact
    for (std::size_t ch = 0; ch < s.channels; ++ch) {
        // Outside first..end every gain is 1; inside, a gain of 1 leaves a value as it is, so
        // the run is scaled without a test per bin.
        Complex* x = s.fft_buffer[ch].data();
        float* parts = reinterpret_cast<float*>(x);
        for (std::size_t i = first; i < end; ++i) {
            parts[2 * i] *= gain[i];
            parts[2 * i + 1] *= gain[i];
        }
        float* t = s.fft_scratch.data();
        s.inverse_fft->inverse(x, t);
        float* acc = s.output_accumulator[ch].data();
        const std::size_t wrap = n - p;
        for (std::size_t i = 0; i < wrap; ++i) acc[p + i] += t[i] * w[i] * scale;
        for (std::size_t i = wrap; i < n; ++i) acc[i - wrap] += t[i] * w[i] * scale;
    }
}

}  // namespace

void measure_channel_sse2(SuppressorState& s, std::size_t ch) {
    measure<false>(s, ch);
}

__attribute__((target("avx2"))) void measure_channel_avx2(SuppressorState& s, std::size_t ch) {
    measure<true>(s, ch);
}

__attribute__((target(DSP_AVX512))) void measure_channel_avx512(SuppressorState& s,
                                                                std::size_t ch) {
    measure<true>(s, ch);
}

void measure_channel(SuppressorState& s, std::size_t ch) {
    dsp::widest<measure_channel_sse2, measure_channel_avx2, measure_channel_avx512>(s, ch);
}

void resynthesise_sse2(SuppressorState& s) {
    resynthesis<1>(s);
}

__attribute__((target("avx2"))) void resynthesise_avx2(SuppressorState& s) {
    resynthesis<8>(s);
}

__attribute__((target(DSP_AVX512))) void resynthesise_avx512(SuppressorState& s) {
    resynthesis<16>(s);
}

void resynthesise(SuppressorState& s) {
    dsp::widest<resynthesise_sse2, resynthesise_avx2, resynthesise_avx512>(s);
}

}  // namespace korvel
