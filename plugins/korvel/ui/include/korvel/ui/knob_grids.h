#pragma once

#include <optional>
#include <string_view>

#include "framework/gui/ui.h"
#include "korvel/settings.h"
#include "korvel/ui/editor_state.h"

namespace korvel {

// The double-click value of a grid control, looked up by its label.
std::optional<float> reset_value_for_label(std::string_view label);

// Shift keeps a tenth of this frame's change of a drag.
float fine_step(float before, float after);

// Caption over a slider with its value field; Shift for fine steps, double-click to reset,
// hover or focus shows the help text.
void small_knob(fw::gui::Ui& ui, std::string_view label, float& value, float start, float end,
                std::string_view suffix, bool logarithmic, std::string_view help,
                EditorState& state);

struct KnobGridValues {
    float& attack;
    float& release;
    float& transient_guard;
    float& tone_guard;
    float& low;
    float& high;
    float& mix;
    float& output;
};

// Two rows of four: the time and guard controls, then the band limits, mix and output.
void draw_knob_grids(fw::gui::Ui& ui, KnobGridValues values, EditorState& state);

}  // namespace korvel
