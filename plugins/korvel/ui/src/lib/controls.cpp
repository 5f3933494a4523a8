/*
 * Small drawing helpers for the editor's controls, with all control text measured and drawn in one
 * proportional font at kControlTextSize. reserve and reserve_rest_of_row claim layout space as a
 * plain toolkit item and return its rectangle for the caller to paint into; centred_label builds
 * on reserve. selectable and button instead take an explicit position, get their interaction from
 * ui.interact, and paint a theme frame, centred text and a focus ring. layout_selectable wraps the
 * toolkit's own Selectable, hiding its fill and drawing selectable_frame beneath the text. The
 * size functions use the same font and padding as the drawing functions, so a control can be
 * measured before it is placed.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "controls.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/theme.h"

namespace korvel::controls {
namespace {

using fw::gui::FontId;
using fw::gui::Response;

// Space on each side of a selectable's text: a selectable is 12 px wider and 6 px taller than its
// text.
const ImVec2 kSelectablePadding(6.0f, 3.0f);

FontId control_font() {
    return FontId{kControlTextSize, fw::gui::kProportional};
}

ImVec2 text_size(fw::gui::Ui& ui, std::string_view text) {
    // Measures in the same font and size that selectable and button draw with, so the text fits
    // the measured frame.
    ImFont* f = ui.ctx().font(control_font());
    return f->CalcTextSizeA(kControlTextSize, FLT_MAX, 0.0f, text.data(),
                            text.data() + text.size());
}

}  // namespace

// The item is added with id 0, so it takes space but gets no interaction. The response holds only
// the rectangle; its hover and click fields keep their defaults.
Response reserve(fw::gui::Ui& ui, ImVec2 size) {
    ui.next_item();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size);
    ImGui::ItemAdd(bb, 0);
    Response r;
    r.min = bb.Min;
    r.max = bb.Max;
    return r;
}

Response reserve_rest_of_row(fw::gui::Ui& row, float height) {
    row.next_item();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Whatever is left on the row, floored at zero, so a row that is already full gives an empty
    // rectangle rather than a negative one.
    const float width = std::max(row.available_size().x, 0.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, height));
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, 0);
    Response r;
    r.min = bb.Min;
    r.max = bb.Max;
    return r;
}

void centred_label(fw::gui::Ui& row, std::string_view text, fw::gui::FontId font,
                   fw::gui::Color32 colour, float height) {
    ImFont* f = row.ctx().font(font);
    const ImVec2 size =
        f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // The cell is at least as tall as the text, and the text sits left-aligned on the cell's
    // vertical centre.
    const Response cell = reserve(row, ImVec2(size.x, std::max(height, size.y)));
    row.text(ImVec2(cell.min.x, cell.centre().y), {fw::gui::Align::kMin, fw::gui::Align::kCenter},
             text, font, colour);
}

void selectable_frame(ImDrawList* painter, ImVec2 min, ImVec2 max, bool selected, bool hovered) {
    constexpr float kRounding = 3.0f;
    // A selected item gets the selection fill with an accent outline; an unselected hovered item
    // gets the hover colours; otherwise nothing is drawn, so an idle selectable shows only its
    // text.
    if (selected) {
        painter->AddRectFilled(min, max, ::ui::kSelectionFill.straight(), kRounding);
        painter->AddRect(min, max, ::ui::kAccent.straight(), kRounding, 0, 1.0f);
    } else if (hovered) {
        painter->AddRectFilled(min, max, ::ui::kHoveredFill.straight(), kRounding);
        painter->AddRect(min, max, ::ui::kHoveredOutline.straight(), kRounding, 0, 1.0f);
    }
}

bool layout_selectable(const char* label, bool selected, ImVec2 size) {
    // The toolkit's own square fill is hidden; the frame goes beneath the text.
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // The frame needs the item rectangle, which exists only after Selectable has drawn its text.
    // Drawing the text into channel 1 and the frame into channel 0 lets Merge put the frame
    // beneath the text anyway.
    ImDrawListSplitter splitter;
    splitter.Split(painter, 2);
    splitter.SetCurrentChannel(painter, 1);
    // Transparent header colours hide the toolkit's own fill; PopStyleColor(3) must stay in step
    // with these three pushes.
    for (ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
        ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
    const bool clicked = ImGui::Selectable(label, selected, 0, size);
    ImGui::PopStyleColor(3);
    splitter.SetCurrentChannel(painter, 0);
    selectable_frame(painter, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), selected,
                     ImGui::IsItemHovered());
    splitter.Merge(painter);
    return clicked;
}

ImVec2 selectable_size(fw::gui::Ui& ui, std::string_view text) {
    return text_size(ui, text) + kSelectablePadding * 2.0f;
}

Response selectable(fw::gui::Ui& ui, ImVec2 pos, std::string_view id, std::string_view text,
                    bool selected) {
    // The rectangle starts at pos and has selectable_size, so a caller can measure first and lay
    // out by hand.
    const ImVec2 size = selectable_size(ui, text);
    const Response r =
        ui.interact(pos, pos + size, ui.make_id(id), fw::gui::kSenseClick | fw::gui::kSenseFocus);
    selectable_frame(ui.painter(), r.min, r.max, selected, r.hovered);
    ui.text(r.centre(), {fw::gui::Align::kCenter, fw::gui::Align::kCenter}, text, control_font(),
            ::ui::kText);
    ui.focus_ring(r);
    return r;
}

ImVec2 button_size(fw::gui::Ui& ui, std::string_view text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return text_size(ui, text) + style.FramePadding * 2.0f;
}

Response button(fw::gui::Ui& ui, ImVec2 pos, std::string_view id, std::string_view text) {
    const ImVec2 size = button_size(ui, text);
    const ImGuiID gid = ui.make_id(id);
    const Response r =
        ui.interact(pos, pos + size, gid, fw::gui::kSenseClick | fw::gui::kSenseFocus);
    // The button counts as pressed while the toolkit's active id is its own, that is, for as long
    // as the press is held.
    const bool pressed = ImGui::GetActiveID() == gid;
    const fw::gui::Color32 fill = pressed     ? ::ui::kActiveFill
                                  : r.hovered ? ::ui::kHoveredFill
                                              : ::ui::kInactiveFill;
    ImDrawList* p = ui.painter();
    p->AddRectFilled(r.min, r.max, fill.straight(), 2.0f);
    p->AddRect(r.min, r.max, (r.hovered ? ::ui::kHoveredOutline : ::ui::kOutline).straight(), 2.0f);
    ui.text(r.centre(), {fw::gui::Align::kCenter, fw::gui::Align::kCenter}, text, control_font(),
            ::ui::kText);
    ui.focus_ring(r);
    return r;
}

void vertical_separator(fw::gui::Ui& ui, float x, float top, float bottom) {
    // Only paints a 1 px line in the outline colour; it takes no layout space.
    ui.painter()->AddLine(ImVec2(x, top), ImVec2(x, bottom), ::ui::kOutline.straight(), 1.0f);
}

}  // namespace korvel::controls
