#pragma once

#include <imgui.h>

#include <array>

#include "framework/gui/color.h"
#include "framework/gui/ui.h"

namespace ui {

using fw::gui::Color32;

struct Range {
    float min = 0.0f;
    float max = 1.0f;
};

inline constexpr float kKnobStartAngle = 2.3561945f;
inline constexpr float kKnobSpan = 4.712389f;

// Where the knob's parts sit, from the centre and side of its square.
struct KnobGeometry {
    float outer_radius;  // R
    float arc_radius;    // R - 1.5
    float body_radius;   // G
    float face_radius;   // H
    float pointer_angle;
    ImVec2 pointer_from;
    ImVec2 pointer_to;
};

// The value's place in the range, clamped to [0, 1].
float knob_fraction(float value, Range range);
KnobGeometry knob_geometry(ImVec2 centre, float size, float fraction);
// 65 vertices of the arc from the start angle through span × fraction.
std::array<ImVec2, 65> knob_arc_points(ImVec2 centre, float arc_radius, float fraction);

// One frame of dragging: `dy` points downward; 180 points sweep the range, ten times more
// with Shift. The range must hold min <= max.
float knob_drag_step(float value, Range range, float dy, bool shift);
// Arrow keys: one step up, then one down, each clamped; the step is 1 or 0.1 with Shift.
float knob_key_step(float value, Range range, bool up, bool down, bool shift);

// The rotary knob: drag up and down, Shift for fine steps, double click for the default,
// arrow keys while focused. Edits `value` in place; returns the square's response.
fw::gui::Response knob(fw::gui::Ui& ui, float& value, Range range, float default_value, float size,
                       Color32 colour);

}  // namespace ui
