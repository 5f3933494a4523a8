#pragma once

#include <imgui.h>

#include <functional>
#include <string_view>

#include "framework/editor_window_state.h"
#include "framework/gui/context.h"
#include "framework/gui/ui.h"

namespace fw::gui {

// Side of the square corner handle, in points.
inline constexpr float kResizeCornerSize = 12.0f;

// The size a corner-handle drag asks for: pointer minus the window's top-left corner plus half
// the handle, at least the minimum (NaN becomes the minimum), rounded half away from zero and
// saturated to 32 bits.
WindowSize desired_window_size(ImVec2 pointer, ImVec2 origin, float handle, WindowSize min);

// The whole display as one panel with the contents in a child area of the same rectangle and
// a corner handle whose drag writes the requested size into `state`.
void resizable_window(Context& ctx, std::string_view id, WindowSize min, EditorWindowState& state,
                      const std::function<void(Ui&, ImVec2 min, ImVec2 max)>& contents);

}  // namespace fw::gui
