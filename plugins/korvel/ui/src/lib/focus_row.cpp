/*
 * Draws the focus/protect row: a caption, then one selector per focus point, marked filled or
 * hollow by its enabled flag. For the selected point it adds an enabled box, frequency,
 * sensitivity and width fields, and Reset and Remove buttons; with nothing selected it shows a
 * hint instead. Before drawing, it estimates the selected row's width from its texts. It then
 * shrinks frame padding and item spacing until the row fits the available width. The selection
 * index belongs to the caller and is ignored when out of range.
 */
#include "korvel/ui/focus_row.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>

#include "controls.h"

namespace korvel {

namespace {

using fw::gui::Color32;

constexpr Color32 kFocusBlue = Color32::rgb(126, 167, 216);
constexpr Color32 kHintGrey = Color32::rgb(140, 146, 156);
constexpr const char* kSensitivityCaption = "Cut more (+) / protect (\u2212)";

fw::gui::DragField frequency_field() {
    return {20.0f, 20000.0f, 5.0f, ""};
}
fw::gui::DragField sensitivity_field() {
    return {-18.0f, 18.0f, 0.1f, " dB"};
}
fw::gui::DragField width_field() {
    return {0.05f, 2.0f, 0.01f, " oct"};
}

// The frame padding of the fields and buttons, and the gap between the row's items.
struct RowSpacing {
    float padding;
    float gap;
};

float text_width(ImFont* font, std::string_view text) {
    return font
        ->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size())
        .x;
}

// A drag field's width for the value as it shows it: its text and the padding, at least 40.
float field_width(fw::gui::Ui& row, float value, const fw::gui::DragField& f, float padding) {
    // Decimals follow the drag speed and display scale, from lo up to lo + 2, applied to the value
    // clamped into the field's range, with the suffix appended.
    const int lo = fw::gui::auto_decimals(f.speed, row.pixels_per_point());
    const std::string shown =
        fw::gui::format_decimals(std::clamp(value, f.min, f.max), lo, lo + 2) +
        std::string(f.suffix);
    return std::max(text_width(ImGui::GetFont(), shown) + padding * 2.0f, 40.0f);
}

// How wide the row of the selected point is with the spacing.
float selected_row_width(fw::gui::Ui& row, const FocusPoints& focus, const Focus& p, RowSpacing s) {
    ImFont* font = ImGui::GetFont();
    // Sums the caption, every selector text, the checkbox, each label with its field, and both
    // button texts.
    float w = text_width(row.ctx().font({11.0f, fw::gui::kProportional}), "FOCUS / PROTECT");
    for (std::size_t i = 0; i < focus.size(); ++i)
        w += text_width(font, focus_selector_text(i, focus[i].enabled));
    // A checkbox is its square, one frame height wide, plus inner spacing and its label.
    w += ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
         text_width(font, "Enabled");
    w += text_width(font, "Hz") + field_width(row, p.frequency, frequency_field(), s.padding);
    w += text_width(font, kSensitivityCaption) +
         field_width(row, p.sensitivity, sensitivity_field(), s.padding);
    w += text_width(font, "Width") + field_width(row, p.width, width_field(), s.padding);
    // Two buttons, each padded on both sides.
    w += text_width(font, "Reset") + text_width(font, "Remove") + s.padding * 4.0f;
    return w + s.gap * 14.0f;
}

// The theme's spacing when the row fits; otherwise the fields and buttons lose padding first,
// then the items move closer, until it fits or both reach their least.
RowSpacing fitting_spacing(fw::gui::Ui& row, const FocusPoints& focus, const Focus& p) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = row.available_size().x;
    RowSpacing s{style.FramePadding.x, style.ItemSpacing.x};
    while (s.padding > 4.0f && selected_row_width(row, focus, p, s) > room) s.padding -= 1.0f;
    while (s.gap > 4.0f && selected_row_width(row, focus, p, s) > room) s.gap -= 1.0f;
    return s;
}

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
    // The ##selector part changes only the ID, not the drawn label.
    const bool clicked = controls::layout_selectable((text + "##selector").c_str(), selected, size);
    // focus_stop_last_item is evaluated first so it always runs for this item.
    return row.focus_stop_last_item() || clicked;
}

bool button(fw::gui::Ui& row, const char* text) {
    row.next_item();
    const bool clicked = ImGui::Button(text);
    return row.focus_stop_last_item() || clicked;
}

}  // namespace

std::string focus_selector_text(std::size_t index, bool enabled) {
    // Index 0 with enabled set reads "1 ●"; a disabled point gets the hollow circle.
    return std::to_string(index + 1) + (enabled ? " \u25CF" : " \u25CB");
}

void draw_focus_editor(fw::gui::Ui& row, FocusPoints& focus,
                       std::optional<std::size_t>& selected_point) {
    ImGui::PushID("focus-row");
    const ImGuiStyle& style = ImGui::GetStyle();
    RowSpacing spacing{style.FramePadding.x, style.ItemSpacing.x};
    // Fitting is only needed when the selected-point row will be drawn; the hint row keeps the
    // theme spacing.
    if (selected_point && *selected_point < focus.size())
        spacing = fitting_spacing(row, focus, focus[*selected_point]);
    // Only the horizontal parts change, and both pushes are undone together by PopStyleVar(2).
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(spacing.padding, style.FramePadding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.gap, style.ItemSpacing.y));
    // Aligns the row's following text with the framed widgets' baseline.
    ImGui::AlignTextToFramePadding();
    row_label(row, "FOCUS / PROTECT", row.ctx().font({11.0f, fw::gui::kProportional}), kFocusBlue);
    for (std::size_t i = 0; i < focus.size(); ++i) {
        // An empty selection never equals i, so no selector is highlighted.
        const bool selected = selected_point == i;
        ImGui::PushID(static_cast<int>(i));
        if (selectable(row, focus_selector_text(i, focus[i].enabled), selected)) selected_point = i;
        ImGui::PopID();
    }
    if (selected_point && *selected_point < focus.size()) {
        Focus& p = focus[*selected_point];
        row.next_item();
        ImGui::Checkbox("Enabled", &p.enabled);
        // A focus-stop activation toggles the flag as a click on the box would.
        if (row.focus_stop_last_item()) p.enabled = !p.enabled;
        const Color32 text = Color32::rgb(232, 233, 236);
        row_label(row, "Hz", nullptr, text);
        row.drag_float(p.frequency, frequency_field());
        row_label(row, kSensitivityCaption, nullptr, text);
        row.drag_float(p.sensitivity, sensitivity_field());
        row_label(row, "Width", nullptr, text);
        row.drag_float(p.width, width_field());
        // Reset only zeroes sensitivity; frequency and width stay.
        if (button(row, "Reset")) p.sensitivity = 0.0f;
        if (button(row, "Remove")) {
            // Remove overwrites the point with the fixed Focus value and clears the selection, so
            // the hint shows from the next frame.
            p = Focus{2000.0f, 0.5f, 0.0f, false};
            selected_point.reset();
        }
    } else {
        row_label(row,
                  "Double-click the spectrum to place a point. Drag up to cut more there, "
                  "down to protect.",
                  nullptr, kHintGrey);
    }
    ImGui::PopStyleVar(2);
    ImGui::PopID();
}

}  // namespace korvel
