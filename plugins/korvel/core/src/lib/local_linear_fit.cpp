// The local linear fit of curves and its refits. Sections, in order:
// - the weight terms: integer sums of w, w x and w x^2 and the weight factors (SSE2, AVX2,
//   AVX-512), remade after a refit only around the weights that changed;
// - the per-point stage: each point's line from its window's sums (SSE2, AVX2, AVX-512);
// - the running sums of w y and w x y, with the per-point stage in their loop (AVX2 for one
//   curve or a pair, AVX-512 for a pair);
// - taking up the last fit with AVX-512, from where its terms changed (as a refit hint tells);
// - the fit: fit_curves, local_linear_fit and local_linear_fit_pair.

#include "curve_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "dsp/cpu_features.h"

namespace korvel {

namespace {

constexpr std::size_t kLast = DISPLAY_BINS - 1;

// Slope limit in dB per display point: 12 dB per octave on the display axis.
constexpr double kMaxSlope = static_cast<double>(0.23403016f);

}  // namespace

// The weight terms.

namespace {

constexpr std::array<std::int32_t, DISPLAY_BINS> kSquares = [] {
    std::array<std::int32_t, DISPLAY_BINS> squares{};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        squares[k] = static_cast<std::int32_t>(k * k);
    }
    return squares;
}();

// [a0, a1, a2, a3] to its running sums [a0, a0 + a1, a0 + a1 + a2, a0 + a1 + a2 + a3].
__m128i scan4(__m128i x) {
    x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
    return _mm_add_epi32(x, _mm_slli_si128(x, 8));
}

// The running counts of w, w x and w x^2 (weights 0 or 1) of one curve in one pass, four points
// at a time; the three carries are independent chains. Integer sums are exact in any order.
void integer_sums(const DisplayCurve& weights, std::int32_t* w_sums, std::int32_t* x_sums,
                  std::int32_t* xx_sums) {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i four = _mm_set1_epi32(4);
    __m128i index = _mm_set_epi32(3, 2, 1, 0);
    __m128i carry_w = _mm_setzero_si128();
    __m128i carry_x = _mm_setzero_si128();
    __m128i carry_xx = _mm_setzero_si128();
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 4, index = _mm_add_epi32(index, four)) {
        const __m128i on =
            _mm_castps_si128(_mm_cmpneq_ps(_mm_loadu_ps(&weights[k]), _mm_setzero_ps()));
        const __m128i square = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSquares[k]));
        const __m128i w = _mm_add_epi32(scan4(_mm_and_si128(on, one)), carry_w);
        const __m128i x = _mm_add_epi32(scan4(_mm_and_si128(on, index)), carry_x);
        const __m128i xx = _mm_add_epi32(scan4(_mm_and_si128(on, square)), carry_xx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w_sums + k), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x_sums + k), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xx_sums + k), xx);
        carry_w = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 3));
        carry_x = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
        carry_xx = _mm_shuffle_epi32(xx, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

}  // namespace

// Per point one division gives both reciprocals: 1 / d = n / (n d) and 1 / n = d / (n d), with d
// taken as 1 where the window has no slope (so that a one-point window still has its mean).
void weight_factors_sse2(FitScratch& p, std::size_t span, std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
        const double n = static_cast<double>(p.w[k + span] - p.w[k]);
        const double sx = static_cast<double>(p.wx[k + span] - p.wx[k]);
        const double sxx = static_cast<double>(p.wxx[k + span] - p.wxx[k]);
        const double d = n * sxx - sx * sx;
        const bool sloped = d > 1e-6 * (n * n);
        const bool empty = n < 1.0;
        const double dd = sloped ? d : 1.0;
        const double inv = 1.0 / (n * dd);
        const double inv_d = sloped ? n * inv : 0.0;
        const double inv_n = empty ? 0.0 : dd * inv;
        p.y_gain[k] = n * inv_d;
        p.x_gain[k] = sx * inv_d;
        p.inv_count[k] = inv_n;
        p.offset[k] = static_cast<double>(k) - sx * inv_n;
    }
}

// The same operations four points at a time where the processor has AVX2.
__attribute__((target("avx2"))) void weight_factors_avx2(FitScratch& p, std::size_t span,
                                                         std::size_t first, std::size_t end) {
    const __m256d tiny = _mm256_set1_pd(1e-6);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d four = _mm256_set1_pd(4.0);
    const double x0 = static_cast<double>(first);
    __m256d x = _mm256_set_pd(x0 + 3.0, x0 + 2.0, x0 + 1.0, x0);
    for (std::size_t k = first; k < end; k += 4, x = _mm256_add_pd(x, four)) {
        const __m128i* const w_hi = reinterpret_cast<const __m128i*>(&p.w[k + span]);
        const __m128i* const w_lo = reinterpret_cast<const __m128i*>(&p.w[k]);
        const __m128i* const x_hi = reinterpret_cast<const __m128i*>(&p.wx[k + span]);
        const __m128i* const x_lo = reinterpret_cast<const __m128i*>(&p.wx[k]);
        const __m128i* const xx_hi = reinterpret_cast<const __m128i*>(&p.wxx[k + span]);
        const __m128i* const xx_lo = reinterpret_cast<const __m128i*>(&p.wxx[k]);
        const __m256d n =
            _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_loadu_si128(w_hi), _mm_loadu_si128(w_lo)));
        const __m256d sx =
            _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_loadu_si128(x_hi), _mm_loadu_si128(x_lo)));
        const __m256d sxx =
            _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_loadu_si128(xx_hi), _mm_loadu_si128(xx_lo)));
        const __m256d d = _mm256_sub_pd(_mm256_mul_pd(n, sxx), _mm256_mul_pd(sx, sx));
        const __m256d sloped =
            _mm256_cmp_pd(d, _mm256_mul_pd(tiny, _mm256_mul_pd(n, n)), _CMP_GT_OQ);
        const __m256d empty = _mm256_cmp_pd(n, one, _CMP_LT_OQ);
        const __m256d dd = _mm256_blendv_pd(one, d, sloped);
        const __m256d inv = _mm256_div_pd(one, _mm256_mul_pd(n, dd));
        const __m256d inv_d = _mm256_and_pd(sloped, _mm256_mul_pd(n, inv));
        const __m256d inv_n = _mm256_andnot_pd(empty, _mm256_mul_pd(dd, inv));
        _mm256_storeu_pd(&p.y_gain[k], _mm256_mul_pd(n, inv_d));
        _mm256_storeu_pd(&p.x_gain[k], _mm256_mul_pd(sx, inv_d));
        _mm256_storeu_pd(&p.inv_count[k], inv_n);
        _mm256_storeu_pd(&p.offset[k], _mm256_sub_pd(x, _mm256_mul_pd(sx, inv_n)));
    }
}

// The integer sum over the windows of points k .. k + 7, as doubles.
[[gnu::always_inline]] inline __attribute__((target(DSP_AVX512))) __m512d window_count_avx512(
    const std::int32_t* sums, std::size_t k, std::size_t span) {
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + k + span));
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + k));
    return _mm512_cvtepi32_pd(_mm256_sub_epi32(hi, lo));
}

// Eight points at a time where the processor has AVX-512; a last group of four as in AVX2.
__attribute__((target(DSP_AVX512))) void weight_factors_avx512(FitScratch& p, std::size_t span,
                                                               std::size_t first, std::size_t end) {
    const __m512d tiny = _mm512_set1_pd(1e-6);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d eight = _mm512_set1_pd(8.0);
    const double x0 = static_cast<double>(first);
    __m512d x = _mm512_add_pd(_mm512_set1_pd(x0), _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0));
    std::size_t k = first;
    for (; k + 8 <= end; k += 8, x = _mm512_add_pd(x, eight)) {
        const __m512d n = window_count_avx512(p.w.data(), k, span);
        const __m512d sx = window_count_avx512(p.wx.data(), k, span);
        const __m512d sxx = window_count_avx512(p.wxx.data(), k, span);
        const __m512d d = _mm512_sub_pd(_mm512_mul_pd(n, sxx), _mm512_mul_pd(sx, sx));
        const __mmask8 sloped =
            _mm512_cmp_pd_mask(d, _mm512_mul_pd(tiny, _mm512_mul_pd(n, n)), _CMP_GT_OQ);
        const __mmask8 empty = _mm512_cmp_pd_mask(n, one, _CMP_LT_OQ);
        const __m512d dd = _mm512_mask_blend_pd(sloped, one, d);
        const __m512d inv = _mm512_div_pd(one, _mm512_mul_pd(n, dd));
        const __m512d inv_d = _mm512_maskz_mov_pd(sloped, _mm512_mul_pd(n, inv));
        const __m512d inv_n =
            _mm512_maskz_mov_pd(static_cast<__mmask8>(~empty), _mm512_mul_pd(dd, inv));
        _mm512_storeu_pd(&p.y_gain[k], _mm512_mul_pd(n, inv_d));
        _mm512_storeu_pd(&p.x_gain[k], _mm512_mul_pd(sx, inv_d));
        _mm512_storeu_pd(&p.inv_count[k], inv_n);
        _mm512_storeu_pd(&p.offset[k], _mm512_sub_pd(x, _mm512_mul_pd(sx, inv_n)));
    }
    if (k < end) weight_factors_avx2(p, span, k, end);
}

namespace {

void weight_factors(FitScratch& p, std::size_t span, std::size_t first, std::size_t end) {
    dsp::widest<weight_factors_sse2, weight_factors_avx2, weight_factors_avx512>(p, span, first,
                                                                                 end);
}

// Adds the shifts dw, dx and dxx to the running counts at first .. end - 1.
void shift_counts_sse2(FitScratch& p, std::size_t first, std::size_t end, std::int32_t dw,
                       std::int32_t dx, std::int32_t dxx) {
    for (std::size_t j = first; j < end; ++j) p.w[j] += dw;
    for (std::size_t j = first; j < end; ++j) p.wx[j] += dx;
    for (std::size_t j = first; j < end; ++j) p.wxx[j] += dxx;
}

// The same sixteen counts at a time with AVX-512, the last group masked: stretches start and end
// anywhere, and a compiled loop's scalar ends would cost as much as its vector body.
__attribute__((target(DSP_AVX512))) void shift_counts_avx512(FitScratch& p, std::size_t first,
                                                             std::size_t end, std::int32_t dw,
                                                             std::int32_t dx, std::int32_t dxx) {
    const __m512i sw = _mm512_set1_epi32(dw);
    const __m512i sx = _mm512_set1_epi32(dx);
    const __m512i sxx = _mm512_set1_epi32(dxx);
    for (std::size_t j = first; j < end; j += 16) {
        const __mmask16 in =
            end - j >= 16 ? __mmask16{0xffff} : static_cast<__mmask16>((1u << (end - j)) - 1);
        std::int32_t* const w = &p.w[j];
        std::int32_t* const x = &p.wx[j];
        std::int32_t* const xx = &p.wxx[j];
        _mm512_mask_storeu_epi32(w, in, _mm512_add_epi32(_mm512_maskz_loadu_epi32(in, w), sw));
        _mm512_mask_storeu_epi32(x, in, _mm512_add_epi32(_mm512_maskz_loadu_epi32(in, x), sx));
        _mm512_mask_storeu_epi32(xx, in, _mm512_add_epi32(_mm512_maskz_loadu_epi32(in, xx), sxx));
    }
}

void shift_counts(FitScratch& p, std::size_t first, std::size_t end, std::int32_t dw,
                  std::int32_t dx, std::int32_t dxx) {
    if (dsp::cpu_has_avx512()) {
        shift_counts_avx512(p, first, end, dw, dx, dxx);
    } else {
        shift_counts_sse2(p, first, end, dw, dx, dxx);
    }
}

// The points whose weight differs from the last fit's, in order, and how many.
std::size_t changed_points_sse2(const DisplayCurve& now, const DisplayCurve& was,
                                std::uint16_t* changed) {
    // Half the refits bring the weights of the fit before: the library's compare tells that
    // fastest. Otherwise the points whose weight differs, sixteen compared at a time.
    if (std::memcmp(now.data(), was.data(), sizeof now) == 0) return 0;
    std::size_t count = 0;
    auto same4 = [&](std::size_t k) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&now[k])),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(&was[k])));
    };
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 16) {
        const __m128i same = _mm_and_si128(_mm_and_si128(same4(k), same4(k + 4)),
                                           _mm_and_si128(same4(k + 8), same4(k + 12)));
        if (_mm_movemask_epi8(same) == 0xffff) continue;
        for (std::size_t q = k; q < k + 16; q += 4) {
            int bits = ~_mm_movemask_ps(_mm_castsi128_ps(same4(q))) & 0xf;
            for (; bits != 0; bits &= bits - 1) {
                changed[count++] =
                    static_cast<std::uint16_t>(q + static_cast<std::size_t>(__builtin_ctz(bits)));
            }
        }
    }
    return count;
}

// The same, sixteen points a compare, where the processor has AVX-512.
__attribute__((target(DSP_AVX512))) std::size_t changed_points_avx512(const DisplayCurve& now,
                                                                      const DisplayCurve& was,
                                                                      std::uint16_t* changed) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 16) {
        unsigned bits =
            _mm512_cmpneq_epi32_mask(_mm512_loadu_si512(&now[k]), _mm512_loadu_si512(&was[k]));
        for (; bits != 0; bits &= bits - 1) {
            changed[count++] =
                static_cast<std::uint16_t>(k + static_cast<std::size_t>(__builtin_ctz(bits)));
        }
    }
    return count;
}

// The points of the step's changed weights, in order, and how many.
std::size_t hinted_points(const FitHint& hint, std::uint16_t* changed) {
    std::size_t count = 0;
    for (std::uint32_t sixteens = hint.changed_sixteens; sixteens != 0; sixteens &= sixteens - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(sixteens));
        for (unsigned bits = hint.changed_weights[i]; bits != 0; bits &= bits - 1) {
            changed[count++] =
                static_cast<std::uint16_t>(16 * i + static_cast<std::size_t>(__builtin_ctz(bits)));
        }
    }
    return count;
}

// The window terms that depend on the weights alone: the integer sums with their padding, and
// per point the factors of the slope and the line. After a fit of the same width only what the
// changed weights move is made again (refits change a few): a change at point c shifts every
// running sum from c on by the same integers, and a point's factors depend only on which of its
// window's weights are nonzero. Integer sums are exact, so this gives the full pass's values.
[[gnu::always_inline]] inline void make_weight_terms(const DisplayCurve& weights, std::size_t h,
                                                     FitScratch& p, const FitHint* hint) {
    const std::size_t padded = DISPLAY_BINS + 2 * h + 1;
    const std::size_t span = 2 * h + 1;
    if (!p.made || p.made_for_h != h) {
        for (std::size_t j = 0; j <= h; ++j) p.w[j] = p.wx[j] = p.wxx[j] = 0;
        integer_sums(weights, &p.w[h + 1], &p.wx[h + 1], &p.wxx[h + 1]);
        for (std::size_t j = h + 1 + DISPLAY_BINS; j < padded; ++j) {
            p.w[j] = p.w[h + DISPLAY_BINS];
            p.wx[j] = p.wx[h + DISPLAY_BINS];
            p.wxx[j] = p.wxx[h + DISPLAY_BINS];
        }
        weight_factors(p, span, 0, DISPLAY_BINS);
        std::memcpy(p.made_for.data(), weights.data(), sizeof weights);
        p.made_for_h = h;
        p.made = true;
        return;
    }
    std::array<std::uint16_t, DISPLAY_BINS> changed;
    const std::size_t count =
        hint != nullptr && hint->weights == &weights ? hinted_points(*hint, changed.data())
        : dsp::cpu_has_avx512() ? changed_points_avx512(weights, p.made_for, changed.data())
                                : changed_points_sse2(weights, p.made_for, changed.data());
    if (count == 0) return;
    // The running sums first, each stretch between two changes shifted by the changes so far.
    std::int32_t dw = 0, dx = 0, dxx = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t c = changed[i];
        const std::int32_t d = static_cast<std::int32_t>(weights[c] != 0.0f) -
                               static_cast<std::int32_t>(p.made_for[c] != 0.0f);
        if (d == 0) continue;
        if (from != 0) {
            shift_counts(p, from, h + 1 + c, dw, dx, dxx);
        }
        const auto x = static_cast<std::int32_t>(c);
        dw += d;
        dx += d * x;
        dxx += d * x * x;
        from = h + 1 + c;
    }
    if (from != 0) {
        shift_counts(p, from, padded, dw, dx, dxx);
    }
    // Then the factors of the windows k - h .. k + h around each changed weight k, merged and
    // widened to whole groups of four points.
    std::size_t run_first = 0, run_end = 0;  // the pending run; empty while none
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t c = changed[i];
        const std::size_t lo = (c > h ? c - h : 0) & ~std::size_t{3};
        const std::size_t hi = std::min(DISPLAY_BINS, (c + h + 4) & ~std::size_t{3});
        if (run_end != 0 && lo <= run_end) {
            run_end = std::max(run_end, hi);
            continue;
        }
        if (run_end != 0) weight_factors(p, span, run_first, run_end);
        run_first = lo;
        run_end = hi;
    }
    if (run_end != 0) weight_factors(p, span, run_first, run_end);
    for (std::size_t i = 0; i < count; ++i) p.made_for[changed[i]] = weights[changed[i]];
}

void weight_terms(const DisplayCurve& weights, std::size_t h, FitScratch& p, const FitHint* hint) {
    dsp::run_widest<make_weight_terms>(weights, h, p, hint);
}

}  // namespace

bool same_fit_weights(const DisplayCurve& weights, std::size_t h, const FitScratch& p) {
    return p.made && p.made_for_h == std::min(h, kLast) &&
           std::memcmp(weights.data(), p.made_for.data(), sizeof weights) == 0;
}

// The per-point stage.

// Two points at a time in SSE2 (the baseline of every x86-64), with the operations in the same
// order as one point at a time. The weight terms make it free of divisions.
void fit_points_sse2(const FitScratch& p, const DisplayCurve& targets, std::size_t span,
                     DisplayCurve& fit) {
    const __m128d limit = _mm_set1_pd(kMaxSlope);
    const __m128d minus_limit = _mm_set1_pd(-kMaxSlope);
    static_assert(DISPLAY_BINS % 2 == 0);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 2) {
        const __m128d sy = _mm_sub_pd(_mm_loadu_pd(&p.wy[k + span]), _mm_loadu_pd(&p.wy[k]));
        const __m128d sxy = _mm_sub_pd(_mm_loadu_pd(&p.wxy[k + span]), _mm_loadu_pd(&p.wxy[k]));
        const __m128d raw = _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(&p.y_gain[k]), sxy),
                                       _mm_mul_pd(_mm_loadu_pd(&p.x_gain[k]), sy));
        const __m128d slope = _mm_min_pd(_mm_max_pd(raw, minus_limit), limit);
        const __m128d inv_count = _mm_loadu_pd(&p.inv_count[k]);
        const __m128d line =
            _mm_add_pd(_mm_mul_pd(inv_count, sy), _mm_mul_pd(slope, _mm_loadu_pd(&p.offset[k])));
        const __m128d target =
            _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&targets[k]))));
        const __m128d empty = _mm_cmpeq_pd(inv_count, _mm_setzero_pd());
        const __m128d value = _mm_or_pd(_mm_and_pd(empty, target), _mm_andnot_pd(empty, line));
        _mm_store_sd(reinterpret_cast<double*>(&fit[k]), _mm_castps_pd(_mm_cvtpd_ps(value)));
    }
}

namespace {

// Points k .. k + 3 of the fit's per-point stage in AVX2.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void fit_block_avx2(
    const FitScratch& p, const DisplayCurve& targets, std::size_t span, DisplayCurve& fit,
    std::size_t k) {
    const __m256d limit = _mm256_set1_pd(kMaxSlope);
    const __m256d minus_limit = _mm256_set1_pd(-kMaxSlope);
    const __m256d sy = _mm256_sub_pd(_mm256_loadu_pd(&p.wy[k + span]), _mm256_loadu_pd(&p.wy[k]));
    const __m256d sxy =
        _mm256_sub_pd(_mm256_loadu_pd(&p.wxy[k + span]), _mm256_loadu_pd(&p.wxy[k]));
    const __m256d raw = _mm256_sub_pd(_mm256_mul_pd(_mm256_loadu_pd(&p.y_gain[k]), sxy),
                                      _mm256_mul_pd(_mm256_loadu_pd(&p.x_gain[k]), sy));
    const __m256d slope = _mm256_min_pd(_mm256_max_pd(raw, minus_limit), limit);
    const __m256d inv_count = _mm256_loadu_pd(&p.inv_count[k]);
    const __m256d line = _mm256_add_pd(_mm256_mul_pd(inv_count, sy),
                                       _mm256_mul_pd(slope, _mm256_loadu_pd(&p.offset[k])));
    const __m256d target = _mm256_cvtps_pd(_mm_loadu_ps(&targets[k]));
    const __m256d empty = _mm256_cmp_pd(inv_count, _mm256_setzero_pd(), _CMP_EQ_OQ);
    _mm_storeu_ps(&fit[k], _mm256_cvtpd_ps(_mm256_blendv_pd(line, target, empty)));
}

}  // namespace

// The same operations four points at a time, for processors that have AVX2; IEEE arithmetic
// gives the same values lane for lane.
__attribute__((target("avx2"))) void fit_points_avx2(const FitScratch& p,
                                                     const DisplayCurve& targets, std::size_t span,
                                                     DisplayCurve& fit) {
    static_assert(DISPLAY_BINS % 4 == 0);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 4) fit_block_avx2(p, targets, span, fit, k);
}

namespace {

// Points k .. k + 7 of the fit's per-point stage in AVX-512, the same operations as in AVX2; the
// values are kept in the scratch too.
[[gnu::always_inline]] inline __attribute__((target(DSP_AVX512))) void fit_block_avx512(
    FitScratch& p, const DisplayCurve& targets, std::size_t span, DisplayCurve& fit,
    std::size_t k) {
    const __m512d limit = _mm512_set1_pd(kMaxSlope);
    const __m512d minus_limit = _mm512_set1_pd(-kMaxSlope);
    const __m512d sy = _mm512_sub_pd(_mm512_loadu_pd(&p.wy[k + span]), _mm512_loadu_pd(&p.wy[k]));
    const __m512d sxy =
        _mm512_sub_pd(_mm512_loadu_pd(&p.wxy[k + span]), _mm512_loadu_pd(&p.wxy[k]));
    const __m512d raw = _mm512_sub_pd(_mm512_mul_pd(_mm512_loadu_pd(&p.y_gain[k]), sxy),
                                      _mm512_mul_pd(_mm512_loadu_pd(&p.x_gain[k]), sy));
    const __m512d slope = _mm512_min_pd(_mm512_max_pd(raw, minus_limit), limit);
    const __m512d inv_count = _mm512_loadu_pd(&p.inv_count[k]);
    const __m512d line = _mm512_add_pd(_mm512_mul_pd(inv_count, sy),
                                       _mm512_mul_pd(slope, _mm512_loadu_pd(&p.offset[k])));
    const __m512d target = _mm512_cvtps_pd(_mm256_loadu_ps(&targets[k]));
    const __mmask8 empty = _mm512_cmp_pd_mask(inv_count, _mm512_setzero_pd(), _CMP_EQ_OQ);
    const __m512d value = _mm512_mask_blend_pd(empty, line, target);
    const __m256 result = _mm512_cvtpd_ps(value);
    _mm256_storeu_ps(&fit[k], result);
    _mm256_storeu_ps(&p.last_fit[k], result);  // the next fit takes up from it
}

}  // namespace

// The running sums, with the per-point stage in their loop.

namespace {

// The padding of the sums of w y and w x y: zeros before the axis, the totals after it.
void pad_before(std::size_t h, FitScratch& p) {
    for (std::size_t j = 0; j <= h; ++j) p.wy[j] = p.wxy[j] = 0.0;
}

void pad_after(std::size_t h, FitScratch& p) {
    const double swy = p.wy[h + DISPLAY_BINS];
    const double swxy = p.wxy[h + DISPLAY_BINS];
    for (std::size_t j = h + 1 + DISPLAY_BINS; j < DISPLAY_BINS + 2 * h + 1; ++j) {
        p.wy[j] = swy;
        p.wxy[j] = swxy;
    }
}

// Points k .. k + 3 of both curves' running sums of w y and w x y, as four chains in the lanes
// of sum, one addition a point each, in index order exactly as the scalar loop adds them; four
// points' terms are turned into four lane vectors and the sums back into four rows.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void pair_sums_avx2(
    const DisplayCurve& weights_a, const DisplayCurve& targets_a, const DisplayCurve& weights_b,
    const DisplayCurve& targets_b, double* const (&rows)[4], std::size_t k, __m256d& sum,
    __m256d x) {
    const __m256d wa = _mm256_cvtps_pd(_mm_loadu_ps(&weights_a[k]));
    const __m256d ta = _mm256_cvtps_pd(_mm_loadu_ps(&targets_a[k]));
    const __m256d wb = _mm256_cvtps_pd(_mm_loadu_ps(&weights_b[k]));
    const __m256d tb = _mm256_cvtps_pd(_mm_loadu_ps(&targets_b[k]));
    const __m256d r0 = _mm256_mul_pd(wa, ta);
    const __m256d r1 = _mm256_mul_pd(wa, _mm256_mul_pd(x, ta));
    const __m256d r2 = _mm256_mul_pd(wb, tb);
    const __m256d r3 = _mm256_mul_pd(wb, _mm256_mul_pd(x, tb));
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    const __m256d s0 = _mm256_add_pd(sum, _mm256_permute2f128_pd(t0, t2, 0x20));
    const __m256d s1 = _mm256_add_pd(s0, _mm256_permute2f128_pd(t1, t3, 0x20));
    const __m256d s2 = _mm256_add_pd(s1, _mm256_permute2f128_pd(t0, t2, 0x31));
    const __m256d s3 = _mm256_add_pd(s2, _mm256_permute2f128_pd(t1, t3, 0x31));
    sum = s3;
    const __m256d u0 = _mm256_unpacklo_pd(s0, s1);
    const __m256d u1 = _mm256_unpackhi_pd(s0, s1);
    const __m256d u2 = _mm256_unpacklo_pd(s2, s3);
    const __m256d u3 = _mm256_unpackhi_pd(s2, s3);
    _mm256_storeu_pd(rows[0] + k, _mm256_permute2f128_pd(u0, u2, 0x20));
    _mm256_storeu_pd(rows[1] + k, _mm256_permute2f128_pd(u1, u3, 0x20));
    _mm256_storeu_pd(rows[2] + k, _mm256_permute2f128_pd(u0, u2, 0x31));
    _mm256_storeu_pd(rows[3] + k, _mm256_permute2f128_pd(u1, u3, 0x31));
}

// Where a fit takes up the one before it on the same scratch: the running sums from point
// sums_from (the terms before it are those the stored sums came from, so the index-order chain
// would give the stored bits again), the per-point stage from fits_from (the windows before it
// hold no changed term, so their lines are the stored ones). Both are multiples of 8.
struct Resume {
    std::size_t sums_from = 0;
    std::size_t fits_from = 0;
};

// How many points the fit in the sums' loop stays behind the sums it needs, so that it reads
// them from the cache rather than from stores still in flight (which mostly straddle two).
constexpr std::size_t kFitLag = 16;

// The shared loop of the fits: the fits from the stored sums first, then the sums from sums_from
// with each block of fits as soon as its windows' sums are in (kFitLag points behind the sums),
// the padding, and the blocks left. The chains' latency bounds the sums, so the fits fill their
// loop. Its callers are flattened, so that it and the steps are compiled in their instruction
// set.
template <class Loop>
void run_fit_loop(Loop& loop, std::size_t h, Resume from) {
    constexpr std::size_t kWidth = Loop::kWidth;
    const std::size_t lead = std::min(DISPLAY_BINS, (h + kFitLag + kWidth - 1) & ~(kWidth - 1));
    std::size_t m = from.fits_from;
    for (; m + lead < from.sums_from; m += kWidth) loop.fit(m);
    std::size_t k = from.sums_from;
    for (; k < std::min(DISPLAY_BINS, m + lead); k += kWidth) loop.sums(k);
    for (; k < DISPLAY_BINS; k += kWidth, m += kWidth) {
        loop.sums(k);
        loop.fit(m);
    }
    loop.pad();
    for (; m < DISPLAY_BINS; m += kWidth) loop.fit(m);
}

// Both curves' sums four points at a time in the lanes of one register (w y of a, w x y of a,
// w y of b, w x y of b), from the stored sums before the first point.
struct PairLoop {
    const DisplayCurve& weights_a;
    const DisplayCurve& targets_a;
    const DisplayCurve& weights_b;
    const DisplayCurve& targets_b;
    FitScratch& a;
    FitScratch& b;
    DisplayCurve& fit_a;
    DisplayCurve& fit_b;
    std::size_t h;
    double* rows[4] = {};
    __m256d sum{};
    __m256d x{};

    inline __attribute__((target("avx2"))) void start(std::size_t from) {
        rows[0] = &a.wy[h + 1];
        rows[1] = &a.wxy[h + 1];
        rows[2] = &b.wy[h + 1];
        rows[3] = &b.wxy[h + 1];
        sum = _mm256_set_pd(b.wxy[h + from], b.wy[h + from], a.wxy[h + from], a.wy[h + from]);
        const double x0 = static_cast<double>(from);
        x = _mm256_set_pd(x0 + 3.0, x0 + 2.0, x0 + 1.0, x0);
    }
    inline __attribute__((target("avx2"))) void sums4(std::size_t k) {
        pair_sums_avx2(weights_a, targets_a, weights_b, targets_b, rows, k, sum, x);
        x = _mm256_add_pd(x, _mm256_set1_pd(4.0));
    }
    void pad() {
        pad_after(h, a);
        pad_after(h, b);
    }
};

struct PairLoopAvx2 : PairLoop {
    static constexpr std::size_t kWidth = 4;
    inline __attribute__((target("avx2"))) void sums(std::size_t k) { sums4(k); }
    inline __attribute__((target("avx2"))) void fit(std::size_t m) {
        fit_block_avx2(a, targets_a, 2 * h + 1, fit_a, m);
        fit_block_avx2(b, targets_b, 2 * h + 1, fit_b, m);
    }
};

__attribute__((target("avx2"), flatten)) void pair_fit_avx2(PairLoopAvx2 loop, Resume from) {
    loop.start(from.sums_from);
    run_fit_loop(loop, loop.h, from);
}

// One curve's running sums of w y and w x y as the two lanes of one register, in index order as
// the scalar loop adds them, for the same reason, with the fit done in the loop likewise.
struct SingleLoopAvx2 {
    static constexpr std::size_t kWidth = 4;
    const DisplayCurve& weights;
    const DisplayCurve& targets;
    FitScratch& p;
    DisplayCurve& fit_out;
    std::size_t h;
    __m128d sum{};
    __m256d x{};

    inline __attribute__((target("avx2"))) void start(std::size_t from) {
        sum = _mm_set_pd(p.wxy[h + from], p.wy[h + from]);
        const double x0 = static_cast<double>(from);
        x = _mm256_set_pd(x0 + 3.0, x0 + 2.0, x0 + 1.0, x0);
    }
    inline __attribute__((target("avx2"))) void sums(std::size_t k) {
        const __m256d w = _mm256_cvtps_pd(_mm_loadu_ps(&weights[k]));
        const __m256d t = _mm256_cvtps_pd(_mm_loadu_ps(&targets[k]));
        const __m256d r0 = _mm256_mul_pd(w, t);
        const __m256d r1 = _mm256_mul_pd(w, _mm256_mul_pd(x, t));
        const __m256d even = _mm256_unpacklo_pd(r0, r1);  // points 0 and 2
        const __m256d odd = _mm256_unpackhi_pd(r0, r1);   // points 1 and 3
        const __m128d s0 = _mm_add_pd(sum, _mm256_castpd256_pd128(even));
        const __m128d s1 = _mm_add_pd(s0, _mm256_castpd256_pd128(odd));
        const __m128d s2 = _mm_add_pd(s1, _mm256_extractf128_pd(even, 1));
        const __m128d s3 = _mm_add_pd(s2, _mm256_extractf128_pd(odd, 1));
        sum = s3;
        const __m256d first = _mm256_set_m128d(s2, s0);
        const __m256d second = _mm256_set_m128d(s3, s1);
        _mm256_storeu_pd(&p.wy[h + 1 + k], _mm256_unpacklo_pd(first, second));
        _mm256_storeu_pd(&p.wxy[h + 1 + k], _mm256_unpackhi_pd(first, second));
        x = _mm256_add_pd(x, _mm256_set1_pd(4.0));
    }
    inline __attribute__((target("avx2"))) void fit(std::size_t m) {
        fit_block_avx2(p, targets, 2 * h + 1, fit_out, m);
    }
    void pad() { pad_after(h, p); }
};

__attribute__((target("avx2"), flatten)) void single_fit_avx2(SingleLoopAvx2 loop, Resume from) {
    loop.start(from.sums_from);
    run_fit_loop(loop, loop.h, from);
}

// Both curves' fits with AVX-512: the sums as in AVX2 (the chains bound them at any width), the
// per-point stage eight points at a time.
struct PairLoopAvx512 : PairLoop {
    static constexpr std::size_t kWidth = 8;
    inline __attribute__((target("avx2"))) void sums(std::size_t k) {
        sums4(k);
        sums4(k + 4);
        // The targets of the sums, kept for the next fit.
        _mm256_storeu_ps(&a.sums_for[k], _mm256_loadu_ps(&targets_a[k]));
        _mm256_storeu_ps(&b.sums_for[k], _mm256_loadu_ps(&targets_b[k]));
    }
    inline __attribute__((target(DSP_AVX512))) void fit(std::size_t m) {
        fit_block_avx512(a, targets_a, 2 * h + 1, fit_a, m);
        fit_block_avx512(b, targets_b, 2 * h + 1, fit_b, m);
    }
};

__attribute__((target(DSP_AVX512), flatten)) void pair_fit_avx512(PairLoopAvx512 loop,
                                                                  Resume from) {
    loop.start(from.sums_from);
    run_fit_loop(loop, loop.h, from);
}

// Taking up the last fit, with AVX-512.

// The first point whose terms w y and w x y may differ from those of the scratch's last sums, as
// the step that made these curves left it or else scanned for.
__attribute__((target(DSP_AVX512))) std::size_t first_changed_term_avx512(
    const DisplayCurve& weights, const DisplayCurve& targets, const FitScratch& p,
    const FitHint* hint) {
    if (hint != nullptr && hint->weights == &weights && hint->targets == &targets)
        return hint->first_changed_term;
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 16) {
        const unsigned changed =
            changed_terms_avx512(_mm512_loadu_ps(&weights[k]), _mm512_loadu_ps(&targets[k]), p, k)
                .terms;
        if (changed != 0) return k + static_cast<std::size_t>(__builtin_ctz(changed));
    }
    return DISPLAY_BINS;
}

// Where a fit with these curves takes up the scratches' last fits (which must have been made with
// AVX-512, which keeps what this needs).
__attribute__((target(DSP_AVX512))) Resume resume_avx512(const DisplayCurve* const* weights,
                                                         const DisplayCurve* const* targets,
                                                         std::size_t h, FitScratch* const* sums,
                                                         const FitHint* const* hints,
                                                         std::size_t curves) {
    std::size_t changed = DISPLAY_BINS;
    for (std::size_t c = 0; c < curves; ++c) {
        const FitScratch& p = *sums[c];
        changed = p.made && p.made_for_h == h
                      ? std::min(changed,
                                 first_changed_term_avx512(*weights[c], *targets[c], p, hints[c]))
                      : 0;
    }
    return Resume{changed & ~std::size_t{7}, changed > h ? (changed - h) & ~std::size_t{7} : 0};
}

// The fit below fits_from from the scratch's last fit: a window with no weight takes its present
// target, which may have changed.
__attribute__((target(DSP_AVX512))) void take_up_fit_avx512(const FitScratch& p,
                                                            const DisplayCurve& targets,
                                                            std::size_t fits_from,
                                                            DisplayCurve& fit) {
    for (std::size_t m = 0; m < fits_from; m += 8) {
        const __mmask8 empty =
            _mm512_cmp_pd_mask(_mm512_loadu_pd(&p.inv_count[m]), _mm512_setzero_pd(), _CMP_EQ_OQ);
        _mm256_storeu_ps(&fit[m], _mm256_mask_blend_ps(empty, _mm256_loadu_ps(&p.last_fit[m]),
                                                       _mm256_loadu_ps(&targets[m])));
    }
}

// What the next fit takes up from, for a fit whose loop does not keep it: the targets before the
// fit (which may write over them), its values after.
__attribute__((target(DSP_AVX512))) void keep_targets_avx512(FitScratch& p,
                                                             const DisplayCurve& targets,
                                                             std::size_t sums_from) {
    for (std::size_t k = sums_from; k < DISPLAY_BINS; k += 8)
        _mm256_storeu_ps(&p.sums_for[k], _mm256_loadu_ps(&targets[k]));
}

__attribute__((target(DSP_AVX512))) void keep_fit_avx512(FitScratch& p, std::size_t fits_from,
                                                         const DisplayCurve& fit) {
    for (std::size_t m = fits_from; m < DISPLAY_BINS; m += 8)
        _mm256_storeu_ps(&p.last_fit[m], _mm256_loadu_ps(&fit[m]));
}

// The fit.

// Prefix sums padded by h zero-weight points on the left and h + 1 on the right: the points
// beyond the axis add exactly 0 to every sum, so each point's window is the difference
// P[k + 2h + 1] - P[k] of the clipped window's own sums, and the per-point stage runs without
// bounds tests. With weights of 0 and 1 the sums of w, w x and w x^2 are small integers, exact
// in any order: they are scanned four at a time. The sums of w y and w x y are added in index
// order; there w is 1 or 0, so a term is y (or x y) or a zero that adds nothing. Their
// additions depend on each other, so C curves go through one loop to overlap their chains (with
// AVX2, they share one register, and the fit runs in the same loop).
template <std::size_t C>
void fit_curves(const DisplayCurve* const (&weights)[C], const DisplayCurve* const (&targets)[C],
                std::size_t h, FitScratch* const (&sums)[C], DisplayCurve* const (&fits)[C],
                const FitHint* const (&hints)[C]) {
    // With AVX-512 a fit takes up the last one from its first changed term; the others start
    // afresh.
    const bool resumes = dsp::cpu_has_avx512();
    const Resume from = resumes ? resume_avx512(weights, targets, h, sums, hints, C) : Resume{};
    for (std::size_t c = 0; c < C; ++c) {
        weight_terms(*weights[c], h, *sums[c], hints[c]);
        pad_before(h, *sums[c]);
    }
    if (dsp::cpu_has_avx2()) {
        if constexpr (C == 2) {
            const PairLoop pair{*weights[0], *targets[0], *weights[1],
                                *targets[1], *sums[0],    *sums[1],
                                *fits[0],    *fits[1],    h};
            if (resumes) {
                pair_fit_avx512(PairLoopAvx512{pair}, from);
            } else {
                pair_fit_avx2(PairLoopAvx2{pair}, from);
            }
        } else {
            // Rare (one channel's fit skipped): its loop keeps nothing, so it is kept after.
            if (resumes) keep_targets_avx512(*sums[0], *targets[0], from.sums_from);
            single_fit_avx2(SingleLoopAvx2{*weights[0], *targets[0], *sums[0], *fits[0], h}, from);
            if (resumes) keep_fit_avx512(*sums[0], from.fits_from, *fits[0]);
        }
        if (resumes) {
            for (std::size_t c = 0; c < C; ++c)
                take_up_fit_avx512(*sums[c], *targets[c], from.fits_from, *fits[c]);
        }
        return;
    }
    double swy[C] = {}, swxy[C] = {};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const double x = static_cast<double>(k);
        for (std::size_t c = 0; c < C; ++c) {
            const double w = (*weights[c])[k];
            const double y = (*targets[c])[k];
            swy[c] += w * y;
            swxy[c] += w * (x * y);
            sums[c]->wy[h + 1 + k] = swy[c];
            sums[c]->wxy[h + 1 + k] = swxy[c];
        }
    }
    for (std::size_t c = 0; c < C; ++c) {
        pad_after(h, *sums[c]);
        fit_points_sse2(*sums[c], *targets[c], 2 * h + 1, *fits[c]);
    }
}

}  // namespace

void local_linear_fit(const DisplayCurve& weights, const DisplayCurve& targets, std::size_t h,
                      DisplayCurve& fit, FitScratch& scratch, const FitHint* hint) {
    h = std::min(h, kLast);  // wider windows clip to the whole axis all the same
    fit_curves<1>({&weights}, {&targets}, h, {&scratch}, {&fit}, {hint});
}

void local_linear_fit_pair(const DisplayCurve& weights_a, const DisplayCurve& targets_a,
                           const DisplayCurve& weights_b, const DisplayCurve& targets_b,
                           std::size_t h, DisplayCurve& fit_a, DisplayCurve& fit_b,
                           FitScratch& scratch_a, FitScratch& scratch_b, const FitHint* hint_a,
                           const FitHint* hint_b) {
    h = std::min(h, kLast);
    fit_curves<2>({&weights_a, &weights_b}, {&targets_a, &targets_b}, h, {&scratch_a, &scratch_b},
                  {&fit_a, &fit_b}, {hint_a, hint_b});
}

}  // namespace korvel
