/*
 * Turns pointer input on the spectrum plot into edits of the working settings. edit_spectrum is
 * the entry point. A drag start picks a focus point or a band handle, each drag frame moves it,
 * and a drag stop clears the target. The wheel widens or narrows the selected point. The
 * coordinate helpers invert the plot mappings used for drawing.
 */
#include "korvel/ui/spectrum_edit.h"

#include <algorithm>
#include <cmath>

namespace korvel {

float x_to_frequency(float x, const PlotArea& plot) {
    // Logarithmic over three decades: the left edge is 20 Hz, the right edge 20 kHz, and the
    // middle about 632 Hz.
    return 20.0f * std::pow(1000.0f, (x - plot.left) / plot.width());
}

float y_to_sensitivity(float y, const PlotArea& plot) {
    // Inverse of focus_to_y: 0.65 of the plot height spans 36 dB, so a pointer 0.325 heights above
    // the middle reads +18 dB; the result is held to ±18.
    const float s = (plot.mid() - y) / (plot.height() * 0.65f) * 36.0f;
    return std::clamp(s, -18.0f, 18.0f);
}

// Reuses the first disabled slot; if every slot is enabled, nothing is placed.
std::optional<std::size_t> place_focus_point(FocusPoints& points, float frequency_hz) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].enabled) continue;
        points[i] = Focus{frequency_hz, 0.5f, 0.0f, true};
        return i;
    }
    return std::nullopt;
}

// Focus points win over the band handles, lower slots win over higher ones, and the low handle
// wins over the high one where they overlap.
std::optional<std::size_t> pick_drag_target(const Settings& working, const PlotArea& plot,
                                            ImVec2 press) {
    for (std::size_t i = 0; i < working.focus.size(); ++i) {
        const Focus& p = working.focus[i];
        if (!p.enabled) continue;
        const float dx = frequency_to_x(p.frequency, plot) - press.x;
        const float dy = focus_to_y(p.sensitivity, plot) - press.y;
        if (std::hypot(dx, dy) < kPointReach) return i;
    }
    if (std::fabs(press.x - frequency_to_x(working.low, plot)) < kHandleReach) return kDragLow;
    if (std::fabs(press.x - frequency_to_x(working.high, plot)) < kHandleReach) return kDragHigh;
    return std::nullopt;
}

void drag_target_to(std::size_t target, Settings& working, const PlotArea& plot, ImVec2 pointer,
                    bool shift) {
    const float f = std::min(20000.0f, std::max(20.0f, x_to_frequency(pointer.x, plot)));
    if (target == kDragLow) {
        // Keeps the low edge at least 1 Hz below the high edge; a NaN high edge leaves no limit.
        const float limit = working.high - 1.0f;
        working.low = std::isnan(limit) ? f : std::min(f, limit);
    } else if (target == kDragHigh) {
        const float limit = working.low + 1.0f;
        working.high = std::isnan(limit) ? f : std::max(f, limit);
    } else if (target < working.focus.size()) {
        Focus& p = working.focus[target];
        const float s = y_to_sensitivity(pointer.y, plot);
        // With Shift held, each drag frame moves the point only a kFineFactor share of the way
        // toward the pointer.
        if (shift) {
            p.frequency += (f - p.frequency) * kFineFactor;
            p.sensitivity += (s - p.sensitivity) * kFineFactor;
        } else {
            p.frequency = f;
            p.sensitivity = s;
        }
    }
}

// The result is held between 0.05 and 2.
float wheel_width(float width, float scroll_points) {
    return std::min(2.0f, std::max(0.05f, width + scroll_points * kWheelOctavesPerPoint));
}

void edit_spectrum(const SpectrumInput& input, const PlotArea& plot, Settings& working,
                   std::optional<std::size_t>& selected_point,
                   std::optional<std::size_t>& drag_target) {
    if (input.drag_started && input.pointer) {
        drag_target = pick_drag_target(working, plot, *input.pointer);
        // Only focus points become selected; grabbing a band handle keeps the previous selection.
        if (drag_target && *drag_target < working.focus.size()) selected_point = drag_target;
    }
    if (input.dragged && input.pointer && drag_target)
        drag_target_to(*drag_target, working, plot, *input.pointer, input.shift);
    if (input.drag_stopped) drag_target.reset();
    // The wheel only acts while the plot is hovered and a valid point is selected.
    if (input.hovered && selected_point && *selected_point < working.focus.size() &&
        input.scroll_points != 0.0f) {
        Focus& p = working.focus[*selected_point];
        p.width = wheel_width(p.width, input.scroll_points);
    }
}

}  // namespace korvel
