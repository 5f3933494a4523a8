#include "korvel/ui/focus_row.h"

#include <imgui.h>

#include <string_view>

namespace korvel {

namespace {

using fw::gui::Color32;

constexpr Color32 kFocusBlue = Color32::rgb(126, 167, 216);
constexpr Color32 kHintGrey = Color32::rgb(140, 146, 156);

// Text on the row's baseline, so it lines up with the framed widgets beside it.
void row_label(fw::gui::Ui& row, std::string_view text, ImFont* font, Color32 colour) {
    row.next_item();
    if (font != nullptr) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.straight());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    if (font != nullptr) ImGui::PopFont();
}

bool selectable(fw::gui::Ui& row, const std::string& text, bool selected) {
    row.next_item();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
    const bool clicked = ImGui::Selectable((text + "##selector").c_str(), selected, 0, size);
    return row.focus_stop_last_item() || clicked;
}

bool button(fw::gui::Ui& row, const char* text) {
    row.next_item();
    const bool clicked = ImGui::Button(text);
    return row.focus_stop_last_item() || clicked;
}

}  // namespace

std::string focus_selector_text(std::size_t index, bool enabled) {
    return std::to_string(index + 1) + (enabled ? " \u25CF" : " \u25CB");
}

void draw_focus_editor(fw::gui::Ui& row, FocusPoints& focus,
                       std::optional<std::size_t>& selected_point) {
    ImGui::PushID("focus-row");
    ImGui::AlignTextToFramePadding();
    row_label(row, "FOCUS / PROTECT", row.ctx().font({11.0f, fw::gui::kProportional}), kFocusBlue);
    for (std::size_t i = 0; i < focus.size(); ++i) {
        const bool selected = selected_point == i;
        ImGui::PushID(static_cast<int>(i));
        if (selectable(row, focus_selector_text(i, focus[i].enabled), selected)) selected_point = i;
        ImGui::PopID();
    }
    if (selected_point && *selected_point < focus.size()) {
        Focus& p = focus[*selected_point];
        row.next_item();
        ImGui::Checkbox("Enabled", &p.enabled);
        if (row.focus_stop_last_item()) p.enabled = !p.enabled;
        const Color32 text = Color32::rgb(232, 233, 236);
        row_label(row, "Hz", nullptr, text);
        row.drag_float(p.frequency, fw::gui::DragField{20.0f, 20000.0f, 5.0f, ""});
        row_label(row, "Cut more (+) / protect (\u2212)", nullptr, text);
        row.drag_float(p.sensitivity, fw::gui::DragField{-18.0f, 18.0f, 0.1f, " dB"});
        row_label(row, "Width", nullptr, text);
        row.drag_float(p.width, fw::gui::DragField{0.05f, 2.0f, 0.01f, " oct"});
        if (button(row, "Reset")) p.sensitivity = 0.0f;
        if (button(row, "Remove")) {
            p = Focus{2000.0f, 0.5f, 0.0f, false};
            selected_point.reset();
        }
    } else {
        row_label(row,
                  "Double-click the spectrum to place a point. Drag up to cut more there, "
                  "down to protect.",
                  nullptr, kHintGrey);
    }
    ImGui::PopID();
}

}  // namespace korvel
