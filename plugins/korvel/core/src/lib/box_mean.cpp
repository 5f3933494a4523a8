#include "curve_ops.h"

#include <algorithm>
#include <array>

#include <immintrin.h>

#include "dsp/cpu_features.h"
#include "vector_types.h"

namespace korvel {

namespace {

constexpr std::size_t kLast = DISPLAY_BINS - 1;

// Each point's mean max(0, (P[k + 2h + 1] - P[k]) / count), made a float, where P are running
// sums padded like the fit's: h zeros before the axis and copies of the total after it, so each
// window's sum has the very operands of the clipped window. (zero > m ? zero : m keeps a NaN m as
// std::max(m, 0.0) does.) Divisions bound the box means, so they run as many points at a time as
// D holds (F: as many floats), in the widest instruction set the processor has.
template <class D, class F>
[[gnu::always_inline]] inline void window_means_lanes(const double* sum, std::size_t h,
                                                      std::size_t first, std::size_t end,
                                                      float* mean) {
    constexpr std::size_t kLanes = sizeof(D) / sizeof(double);
    const D zero{};
    D x;
    for (std::size_t j = 0; j < kLanes; ++j) x[j] = static_cast<double>(first + j);
    for (std::size_t k = first; k < end; k += kLanes, x += static_cast<double>(kLanes)) {
        const D below = x - static_cast<double>(h);
        const D lo = below > zero ? below : zero;
        const D above = x + static_cast<double>(h);
        const D hi = above < static_cast<double>(kLast) ? above : zero + static_cast<double>(kLast);
        const D count = (hi - lo) + 1.0;
        const D total = load<D>(&sum[k + 2 * h + 1]) - load<D>(&sum[k]);
        const D m = total / count;
        store(&mean[k], __builtin_convertvector(zero > m ? zero : m, F));
    }
}

}  // namespace

void window_means_sse2(const double* sum, std::size_t h, std::size_t first, std::size_t end,
                       float* mean) {
    window_means_lanes<Doubles2, Floats2>(sum, h, first, end, mean);
}

__attribute__((target("avx2"))) void window_means_avx2(const double* sum, std::size_t h,
                                                       std::size_t first, std::size_t end,
                                                       float* mean) {
    window_means_lanes<Doubles4, Floats4>(sum, h, first, end, mean);
}

// Its groups of eight, then a last four as in AVX2.
__attribute__((target(DSP_AVX512))) void window_means_avx512(const double* sum, std::size_t h,
                                                             std::size_t first, std::size_t end,
                                                             float* mean) {
    const std::size_t split = first + ((end - first) & ~std::size_t{7});
    window_means_lanes<Doubles8, Floats8>(sum, h, first, split, mean);
    window_means_lanes<Doubles4, Floats4>(sum, h, split, end, mean);
}

namespace {

void window_means(const double* sum, std::size_t h, std::size_t first, std::size_t end,
                  float* mean) {
    dsp::widest<window_means_sse2, window_means_avx2, window_means_avx512>(sum, h, first, end,
                                                                           mean);
}

using PaddedSums = std::array<double, DISPLAY_BINS + 2 * kLast + 1>;

// The box means of C curves: the running sums of each in index order, then each point's window
// mean. Two curves share one register's lanes, so their additions, each waiting on the one
// before, overlap.
template <std::size_t C>
void box_means(const DisplayCurve* const (&v)[C], std::size_t h, DisplayCurve* const (&mean)[C]) {
    if (h == 0) {
        for (std::size_t c = 0; c < C; ++c) {
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k)
                (*mean[c])[k] = std::max((*v[c])[k], 0.0f);
        }
        return;
    }
    h = std::min(h, kLast);  // wider windows clip to the whole axis all the same
    PaddedSums sum[C];
    const std::size_t span = 2 * h + 1;
    for (std::size_t c = 0; c < C; ++c) std::fill(sum[c].begin(), sum[c].begin() + h + 1, 0.0);
    if constexpr (C == 1) {
        for (std::size_t j = 0; j < DISPLAY_BINS; ++j)
            sum[0][h + j + 1] = sum[0][h + j] + (*v[0])[j];
    } else {
        static_assert(C == 2 && DISPLAY_BINS % 2 == 0);
        double* const a = &sum[0][h + 1];
        double* const b = &sum[1][h + 1];
        __m128d total = _mm_setzero_pd();  // a's, b's
        for (std::size_t j = 0; j < DISPLAY_BINS; j += 2) {
            const __m128d va = _mm_cvtps_pd(
                _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&(*v[0])[j]))));
            const __m128d vb = _mm_cvtps_pd(
                _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&(*v[1])[j]))));
            const __m128d s0 = _mm_add_pd(total, _mm_unpacklo_pd(va, vb));
            const __m128d s1 = _mm_add_pd(s0, _mm_unpackhi_pd(va, vb));
            total = s1;
            _mm_storeu_pd(a + j, _mm_unpacklo_pd(s0, s1));
            _mm_storeu_pd(b + j, _mm_unpackhi_pd(s0, s1));
        }
    }
    for (std::size_t c = 0; c < C; ++c) {
        std::fill(sum[c].begin() + h + DISPLAY_BINS + 1, sum[c].begin() + span + DISPLAY_BINS,
                  sum[c][h + DISPLAY_BINS]);
        window_means(sum[c].data(), h, 0, DISPLAY_BINS, mean[c]->data());
    }
}

}  // namespace

void box_mean(const DisplayCurve& v, std::size_t h, DisplayCurve& mean) {
    box_means<1>({&v}, h, {&mean});
}

void box_mean_pair(const DisplayCurve& v_a, const DisplayCurve& v_b, std::size_t h,
                   DisplayCurve& mean_a, DisplayCurve& mean_b) {
    box_means<2>({&v_a, &v_b}, h, {&mean_a, &mean_b});
}

}  // namespace korvel
