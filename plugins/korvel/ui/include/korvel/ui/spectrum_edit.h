#pragma once

#include <imgui.h>

#include <cstddef>
#include <optional>

#include "korvel/settings.h"
#include "korvel/ui/spectrum_view.h"

namespace korvel {

// What the spectrum view's drag target names beyond the four Focus points.
inline constexpr std::size_t kDragLow = 4;
inline constexpr std::size_t kDragHigh = 5;

inline constexpr float kPointReach = 18.0f;
inline constexpr float kHandleReach = 12.0f;
inline constexpr float kFineFactor = 0.1f;
inline constexpr float kWheelOctavesPerPoint = 0.002f;

// Inverses of the view's axes: frequency not clamped, sensitivity clamped to ±18 dB.
float x_to_frequency(float x, const PlotArea& plot);
float y_to_sensitivity(float y, const PlotArea& plot);

// A double-click's new point at the frequency in the first free slot; none when all four
// are in use.
std::optional<std::size_t> place_focus_point(FocusPoints& points, float frequency_hz);

// The first enabled point within reach of a press, else the Low handle, else the High one.
std::optional<std::size_t> pick_drag_target(const Settings& working, const PlotArea& plot,
                                            ImVec2 press);

// One frame of a drag of `target` with the pointer at `pointer`.
void drag_target_to(std::size_t target, Settings& working, const PlotArea& plot, ImVec2 pointer,
                    bool shift);

// The selected point's width after a frame's scroll of `scroll_points`.
float wheel_width(float width, float scroll_points);

// What the view's response and the toolkit's input say this frame.
struct SpectrumInput {
    bool hovered = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    std::optional<ImVec2> pointer;
    bool shift = false;
    float scroll_points = 0.0f;
};

// Press, drag, release and wheel, in this order, on the working copy and the two fields.
void edit_spectrum(const SpectrumInput& input, const PlotArea& plot, Settings& working,
                   std::optional<std::size_t>& selected_point,
                   std::optional<std::size_t>& drag_target);

}  // namespace korvel
