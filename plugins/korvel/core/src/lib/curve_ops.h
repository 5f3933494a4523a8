#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display_map.h"
#include "korvel/snapshot.h"

// Operations on curves of the display axis. Window half-widths are in display points; windows
// shrink at both ends of the axis. Outputs may alias inputs.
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

// Weights are each 0 or 1. Per point the weighted least-squares line through its window evaluated
// at the point, its slope limited to 12 dB per octave; where the window holds no weight, the target
// itself.
void local_linear_fit(const DisplayCurve& weights, const DisplayCurve& targets, std::size_t h,
                      DisplayCurve& fit, FitScratch& scratch);
// Whether the scratch's last fit had these weights and this half-width: with the same targets
// too, a fit would give that fit's values again.
bool same_fit_weights(const DisplayCurve& weights, std::size_t h, const FitScratch& scratch);
// Two independent fits at once (the channels of a stereo frame), each giving exactly what
// local_linear_fit gives.
void local_linear_fit_pair(const DisplayCurve& weights_a, const DisplayCurve& targets_a,
                           const DisplayCurve& weights_b, const DisplayCurve& targets_b,
                           std::size_t h, DisplayCurve& fit_a, DisplayCurve& fit_b,
                           FitScratch& scratch_a, FitScratch& scratch_b);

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
