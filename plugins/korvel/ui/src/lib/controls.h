#pragma once

#include <imgui.h>

#include <string_view>

#include "framework/gui/ui.h"

// Small controls the header and the grids draw at places they choose themselves.
namespace korvel::controls {

inline constexpr float kControlTextSize = 13.0f;

// Takes a rectangle of the layout without any identity, so controls placed inside stay
// hoverable.
fw::gui::Response reserve(fw::gui::Ui& ui, ImVec2 size);

// The rest of a horizontal row, `height` tall.
fw::gui::Response reserve_rest_of_row(fw::gui::Ui& row, float height);
// A text centred vertically in a cell `height` tall.
void centred_label(fw::gui::Ui& row, std::string_view text, fw::gui::FontId font,
                   fw::gui::Color32 colour, float height);

// A selectable's frame in the theme: the selection fill with the accent outline while selected,
// else the hovered fill and outline under the pointer; corner radius 3.
void selectable_frame(ImDrawList* painter, ImVec2 min, ImVec2 max, bool selected, bool hovered);
// The toolkit's selectable at the layout's place, drawn with that frame; true when clicked.
bool layout_selectable(const char* label, bool selected, ImVec2 size);

ImVec2 selectable_size(fw::gui::Ui& ui, std::string_view text);
// A label that reads as selected in the theme's selection colours; clicks with the primary
// button.
fw::gui::Response selectable(fw::gui::Ui& ui, ImVec2 pos, std::string_view id,
                             std::string_view text, bool selected);

ImVec2 button_size(fw::gui::Ui& ui, std::string_view text);
fw::gui::Response button(fw::gui::Ui& ui, ImVec2 pos, std::string_view id, std::string_view text);

// A vertical line between groups of a row.
void vertical_separator(fw::gui::Ui& ui, float x, float top, float bottom);

// Places items from a right edge leftwards, each centred on one line.
struct RightToLeft {
    float x;
    float centre_y;
    float spacing;
    ImVec2 place(ImVec2 size) {
        x -= size.x;
        const ImVec2 pos(x, centre_y - size.y * 0.5f);
        x -= spacing;
        return pos;
    }
};

}  // namespace korvel::controls
