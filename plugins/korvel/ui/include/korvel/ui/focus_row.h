#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "framework/gui/ui.h"
#include "korvel/settings.h"

namespace korvel {

// "1 ●" for an enabled point, "1 ○" for one that is off.
std::string focus_selector_text(std::size_t index, bool enabled);

// The row under the spectrum: a selector per point and, for the selected point, its switch,
// fields, Reset and Remove; a hint while nothing is selected.
void draw_focus_editor(fw::gui::Ui& row, FocusPoints& focus,
                       std::optional<std::size_t>& selected_point);

}  // namespace korvel
