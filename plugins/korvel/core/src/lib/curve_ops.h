#pragma once

#include <array>
#include <cstddef>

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

// Largest value in each point's window.
void window_max(const DisplayCurve& v, std::size_t h, DisplayCurve& max);

// Padded prefix sums of local_linear_fit: room for windows reaching past both ends.
struct FitScratch {
    static constexpr std::size_t kSize = 3 * DISPLAY_BINS;
    std::array<double, kSize> w, wx, wxx, wy, wxy;
};

// Per point the weighted least-squares line through its window evaluated at the point, its
// slope limited to 12 dB per octave; where the window holds no weight, the target itself.
void local_linear_fit(const DisplayCurve& weights, const DisplayCurve& targets, std::size_t h,
                      DisplayCurve& fit, FitScratch& scratch);

}  // namespace korvel
