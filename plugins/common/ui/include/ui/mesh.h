#pragma once

#include <imgui.h>

#include "framework/gui/color.h"
#include "framework/gui/ui.h"

namespace ui {

using fw::gui::Color32;
using fw::gui::Mesh;

// Four vertices, top colour above bottom colour, alpha kept; triangles (0,1,2) and (0,2,3).
Mesh gradient_rect(ImVec2 min, ImVec2 max, Color32 top, Color32 bottom);

// A 48-segment fan whose colour runs from top to bottom edge, always opaque.
Mesh gradient_disc_mesh(ImVec2 centre, float radius, Color32 top, Color32 bottom);
void gradient_disc(ImDrawList* painter, ImVec2 centre, float radius, Color32 top, Color32 bottom);

// The gradient of the editor's backdrop over the whole area the layout may use.
void paint_background(fw::gui::Ui& ui);

}  // namespace ui
