#pragma once

#include <functional>

#include "framework/gui/ui.h"
#include "korvel/settings.h"
#include "korvel/ui/editor_state.h"

namespace korvel {

// Slider widths: the editor's from the window's width, the spectrum column's from its own.
float editor_slider_width(float available_width);
float column_slider_width(float column_width);
// The body takes what is left above the help line, at least 480 px.
float body_height(float available_height);
// Keeps low below high after a frame: the side edited this frame gives way.
void guard_band_limits(Settings& working, float low_at_entry);

// The framed panel: 14 px margin, a 1 px border, a gradient under everything and a highlight.
void card(fw::gui::Ui& ui, const std::function<void(fw::gui::Ui&)>& contents);

// The spectrum view, the Focus row and the knob grids, exactly as wide as the column.
void spectrum_column(fw::gui::Ui& ui, Settings& working, EditorState& state);

// The whole editor over the area: header, meters, body, help line.
void draw_editor(fw::gui::Ui& ui, Settings& working, EditorState& state);

}  // namespace korvel
