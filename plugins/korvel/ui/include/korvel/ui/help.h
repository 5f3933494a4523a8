#pragma once

#include <string_view>

#include "framework/gui/ui.h"
#include "korvel/ui/editor_state.h"

namespace korvel {

// A hovered or keyboard-focused widget puts its description into the help line; nothing else
// changes it.
void set_help_on_hover(const fw::gui::Response& response, EditorState& state,
                       std::string_view text);

// The help line: dim grey at the theme's body size.
void help_label(fw::gui::Ui& ui, std::string_view text);

}  // namespace korvel
