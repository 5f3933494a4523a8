#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "display_map.h"
#include "dsp/cpu_features.h"
#include "korvel/snapshot.h"

// Operations on curves of the display axis. Window half-widths are in display points; windows
// shrink at both ends of the axis. Outputs may alias inputs. Each operation and its kernels are
// defined in the source named after it: bridge_peaks, box_mean, window_max, local_linear_fit.
namespace korvel {

// Joins neighbouring peaks of level by straight lines where they lie within the lower peak's
// reach, lifting the dips between them; peaks are found in level, never in the result.
void bridge_peaks(const DisplayCurve& level, const BridgeDistance& reach, DisplayCurve& bridged);

// Mean over each point's window, floored at 0.
void box_mean(const DisplayCurve& v, std::size_t h, DisplayCurve& mean);
// Two independent box means at once (the channels of a stereo frame), each giving exactly what
// box_mean gives.
void box_mean_pair(const DisplayCurve& v_a, const DisplayCurve& v_b, std::size_t h,
                   DisplayCurve& mean_a, DisplayCurve& mean_b);
// The box means' last stage: points first .. end - 1 (multiples of 4) from padded running sums,
// in the instruction sets it runs on; all give the same values.
void window_means_sse2(const double* sums, std::size_t h, std::size_t first, std::size_t end,
                       float* mean);
void window_means_avx2(const double* sums, std::size_t h, std::size_t first, std::size_t end,
                       float* mean);
void window_means_avx512(const double* sums, std::size_t h, std::size_t first, std::size_t end,
                         float* mean);

// Largest value in each point's window.
void window_max(const DisplayCurve& v, std::size_t h, DisplayCurve& max);

// Padded prefix sums of local_linear_fit: room for windows reaching past both ends. Each point's
// window terms that depend on the weights alone are kept with the weights and half-width they
// came from, and reused where a later fit brings the same (refits often do).
// The arrays lie whole multiples of 4 KiB apart but for the gaps between them, which stagger
// them over the cache's sets: the fit reads them side by side.
struct FitScratch {
    static constexpr std::size_t kSize = 3 * DISPLAY_BINS;
    template <class T, std::size_t N>
    struct alignas(64) Staggered : std::array<T, N> {
        unsigned char gap[64 * 5];
    };
    Staggered<std::int32_t, kSize> w, wx, wxx;
    Staggered<double, kSize> wy, wxy;
    // Per point: slope = y_gain * (sum of w x y) - x_gain * (sum of w y), clipped;
    // line = inv_count * (sum of w y) + slope * offset. inv_count is 0 exactly where the window
    // holds no weight (and positive elsewhere), which keeps the target.
    Staggered<double, DISPLAY_BINS> y_gain, x_gain, inv_count, offset;
    // With AVX-512, the last fit's values and the targets of its sums (from where they changed),
    // from which the next fit takes up.
    std::array<float, DISPLAY_BINS> last_fit;
    std::array<float, DISPLAY_BINS> sums_for;
    std::array<float, DISPLAY_BINS> made_for;
    std::size_t made_for_h = 0;
    bool made = false;
};

// What a fit's own scans of its scratch would find, found by the AVX-512 step that made its
// weights and targets (these curves) while it made them: per sixteen points the weights that
// differ from made_for (and which sixteens have any), and the first point whose terms may differ
// from those of the last sums. It holds until a fit on the scratch; none while weights is null.
struct FitHint {
    std::array<std::uint16_t, DISPLAY_BINS / 16> changed_weights{};
    std::uint32_t changed_sixteens = 0;
    std::size_t first_changed_term = 0;
    const DisplayCurve* weights = nullptr;
    const DisplayCurve* targets = nullptr;
};

// Of points k .. k + 15 with weights w: those whose weight differs from the one the scratch's
// terms were made for.
[[gnu::always_inline]] inline __attribute__((target(DSP_AVX512))) __mmask16 changed_weights_avx512(
    __m512 w, const FitScratch& p, std::size_t k) {
    return _mm512_cmpneq_epi32_mask(_mm512_castps_si512(w), _mm512_loadu_si512(&p.made_for[k]));
}

// And with targets t, those whose terms w y and w x y may differ from those of its last sums: a
// changed weight, or a changed target under a weight that is not 0 or where either target is not
// finite (a zero weight times a finite target adds a zero, which leaves a running sum as it is:
// the sums start at +0 and so never become -0).
struct ChangedTerms {
    __mmask16 weights;
    __mmask16 terms;
};
[[gnu::always_inline]] inline __attribute__((target(DSP_AVX512))) ChangedTerms changed_terms_avx512(
    __m512 w, __m512 t, const FitScratch& p, std::size_t k) {
    constexpr int kNotFinite = 0x01 | 0x08 | 0x10 | 0x80;  // quiet NaN, infinities, signalling NaN
    const __m512 t_was = _mm512_loadu_ps(&p.sums_for[k]);
    const __mmask16 weight_changed = changed_weights_avx512(w, p, k);
    const __mmask16 target_changed =
        _mm512_cmpneq_epi32_mask(_mm512_castps_si512(t), _mm512_castps_si512(t_was));
    const __mmask16 adds_nothing =
        _mm512_cmp_ps_mask(w, _mm512_setzero_ps(), _CMP_EQ_OQ) &
        static_cast<__mmask16>(
            ~(_mm512_fpclass_ps_mask(t, kNotFinite) | _mm512_fpclass_ps_mask(t_was, kNotFinite)));
    return ChangedTerms{weight_changed,
                        static_cast<__mmask16>(weight_changed | (target_changed & ~adds_nothing))};
}

// Weights are each 0 or 1. Per point the weighted least-squares line through its window evaluated
// at the point, its slope limited to 12 dB per octave; where the window holds no weight, the target
// itself. A hint for other curves is not used.
void local_linear_fit(const DisplayCurve& weights, const DisplayCurve& targets, std::size_t h,
                      DisplayCurve& fit, FitScratch& scratch, const FitHint* hint = nullptr);
// Whether the scratch's last fit had these weights and this half-width: with the same targets
// too, a fit would give that fit's values again.
bool same_fit_weights(const DisplayCurve& weights, std::size_t h, const FitScratch& scratch);
// Two independent fits at once (the channels of a stereo frame), each giving exactly what
// local_linear_fit gives.
void local_linear_fit_pair(const DisplayCurve& weights_a, const DisplayCurve& targets_a,
                           const DisplayCurve& weights_b, const DisplayCurve& targets_b,
                           std::size_t h, DisplayCurve& fit_a, DisplayCurve& fit_b,
                           FitScratch& scratch_a, FitScratch& scratch_b,
                           const FitHint* hint_a = nullptr, const FitHint* hint_b = nullptr);

// The fit's per-point stage from filled prefix sums in SSE2 and AVX2; local_linear_fit runs the
// same operations in its loop, eight points at a time with AVX-512. All give the same values.
void fit_points_sse2(const FitScratch& sums, const DisplayCurve& targets, std::size_t span,
                     DisplayCurve& fit);
void fit_points_avx2(const FitScratch& sums, const DisplayCurve& targets, std::size_t span,
                     DisplayCurve& fit);
// The weight-only factors from filled integer sums, likewise, for points first .. end - 1
// (for the vector forms both multiples of 4).
void weight_factors_sse2(FitScratch& sums, std::size_t span, std::size_t first = 0,
                         std::size_t end = DISPLAY_BINS);
void weight_factors_avx2(FitScratch& sums, std::size_t span, std::size_t first = 0,
                         std::size_t end = DISPLAY_BINS);
void weight_factors_avx512(FitScratch& sums, std::size_t span, std::size_t first = 0,
                           std::size_t end = DISPLAY_BINS);

}  // namespace korvel
