/*
 * Lays out the whole editor frame: a background gradient, the header row, the meter row, and a
 * body row holding the detection column in a card beside the spectrum column. A separator and the
 * help line follow. Widths are controlled by narrowing ImGui's work and content rectangles for the
 * length of a body, with RAII restoring them. After drawing, it repairs crossed low/high limits
 * using the low value recorded at entry. It then records whether a pointer button is down and
 * keeps requesting repaints for a short time after recent activity.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "korvel/ui/editor_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvel/ui/detection_column.h"
#include "korvel/ui/focus_row.h"
#include "korvel/ui/header.h"
#include "korvel/ui/help.h"
#include "korvel/ui/knob_grids.h"
#include "korvel/ui/meter_row.h"
#include "korvel/ui/spectrum_view.h"
#include "ui/mesh.h"
#include "ui/theme.h"

namespace korvel {
namespace {

using fw::gui::Color32;

constexpr float kCardMargin = 14.0f;
constexpr float kCardInset = kCardMargin + 1.0f;

// Narrows the region the contents see as available on the right by `amount`.
struct NarrowRight {
    // Shrinks both rectangles ImGui reads for available width, and the destructor adds the same
    // amount back, so nested scopes unwind in reverse order.
    explicit NarrowRight(float amount) : window_(ImGui::GetCurrentWindow()), amount_(amount) {
        window_->WorkRect.Max.x -= amount_;
        window_->ContentRegionRect.Max.x -= amount_;
    }
    ~NarrowRight() {
        window_->WorkRect.Max.x += amount_;
        window_->ContentRegionRect.Max.x += amount_;
    }
    // A copy would restore the window a second time.
    NarrowRight(const NarrowRight&) = delete;
    NarrowRight& operator=(const NarrowRight&) = delete;

  private:
    ImGuiWindow* window_;
    float amount_;
};

// Runs `body` in a vertical group exactly `width` wide.
void fixed_width_group(fw::gui::Ui& ui, float width,
                       const std::function<void(fw::gui::Ui&)>& body) {
    ui.next_item();
    ImGui::BeginGroup();
    const float right = ImGui::GetCursorScreenPos().x + width;
    // The target right edge is measured from the group's start, so narrow is how far the current
    // region extends past it; a negative value widens the region instead.
    const float narrow = ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - right;
    {
        // The scope closes, restoring the window's rectangles, before the width is forced and the
        // group ends.
        NarrowRight scope(narrow);
        fw::gui::Ui inner(ui.ctx());
        body(inner);
    }
    // The group is as wide as asked even when the contents are narrower.
    ImGui::GetCurrentWindow()->DC.CursorMaxPos.x =
        std::max(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x, right);
    ImGui::EndGroup();
}

// A line across the area with `spacing` above and below it, in place of the item spacing.
void separator(float spacing) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Measured from the last item's bottom, so this call must follow the item the line goes under.
    const float y = ImGui::GetItemRectMax().y + spacing;
    // The line spans the whole window width, ignoring padding and the cursor's indent.
    window->DrawList->AddLine(ImVec2(window->Pos.x, y), ImVec2(window->Pos.x + window->Size.x, y),
                              ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    // Moves past the 1 px line plus the spacing again and keeps the cursor's x.
    ImGui::SetCursorScreenPos(ImVec2(window->DC.CursorPos.x, y + 1.0f + spacing));
}

}  // namespace

float editor_slider_width(float available_width) {
    // An available width of 900 gives 800 × 0.25 − 85 = 115; anything under 95 gives 95, and so
    // does NaN, because it fails the comparison.
    const float w = (available_width - 100.0f) * 0.25f - 85.0f;
    return w > 95.0f ? w : 95.0f;
}

float column_slider_width(float column_width) {
    // A 600 px column gives 552 × 0.25 − 103 = 35, so the 72 floor applies.
    const float w = (column_width - 48.0f) * 0.25f - 103.0f;
    return w > 72.0f ? w : 72.0f;
}

float body_height(float available_height) {
    // Subtracts 40 px with 480 as the least height, so a 600 px area gives 560.
    const float h = available_height - 40.0f;
    return h > 480.0f ? h : 480.0f;
}

void guard_band_limits(Settings& working, float low_at_entry) {
    // NaN on either side fails the comparison and is left alone.
    if (!(working.low >= working.high)) return;
    // The limit that moved this frame yields to the other one: dragging low from 1000 to 5000 past
    // a high of 4000 sets low to 3999.
    if (working.low != low_at_entry) {
        working.low = std::max(working.high - 1.0f, 20.0f);
    } else {
        // Otherwise high moved, or neither did, so high is pushed to low + 1 and never above
        // 20000.
        working.high = std::min(working.low + 1.0f, 20000.0f);
    }
}

void card(fw::gui::Ui& ui, const std::function<void(fw::gui::Ui&)>& contents) {
    ImDrawList* painter = ui.painter();
    ImDrawListSplitter splitter;
    // Channel 1 takes the contents and the outline. Channel 0 ends up underneath on merge and
    // takes the background, which can only be painted once the contents' size is known.
    splitter.Split(painter, 2);
    splitter.SetCurrentChannel(painter, 1);

    ui.next_item();
    ImGui::BeginGroup();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Contents start kCardInset in from the top-left corner, and the right side is narrowed by the
    // same amount.
    ImGui::SetCursorScreenPos(origin + ImVec2(kCardInset, kCardInset));
    ImGui::BeginGroup();
    {
        NarrowRight scope(kCardInset);
        fw::gui::Ui inner(ui.ctx());
        contents(inner);
    }
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    const ImVec2 max =
        ImMax(inner_max, origin + ImVec2(kCardInset, kCardInset)) + ImVec2(kCardInset, kCardInset);
    ImGui::SetCursorScreenPos(max - ImVec2(kCardInset, kCardInset));
    // The dummy pushes the outer group out to max so the layout reserves the whole card.
    ImGui::Dummy(ImVec2(kCardInset, kCardInset));
    ImGui::EndGroup();

    painter->AddRect(origin, max, ::ui::kOutline.straight(), 0.0f, 0, 1.0f);
    // A faint highlight runs along the top edge, just inside the outline.
    painter->AddLine(origin + ImVec2(1.0f, 1.5f), ImVec2(max.x - 1.0f, origin.y + 1.5f),
                     Color32::white_alpha(16).straight(), 1.0f);
    splitter.SetCurrentChannel(painter, 0);
    fw::gui::paint_mesh(painter, ::ui::gradient_rect(origin, max, Color32::rgb(34, 36, 41),
                                                     Color32::rgb(25, 27, 31)));
    splitter.Merge(painter);
}

void spectrum_column(fw::gui::Ui& ui, Settings& working, EditorState& state) {
    // Takes the rest of the row, never a negative width.
    const float w = std::max(ui.available_size().x, 0.0f);
    fixed_width_group(ui, w, [&](fw::gui::Ui& column) {
        // Item width follows this column's width and is popped at the end of the same body.
        ImGui::PushItemWidth(column_slider_width(column.available_size().x));
        draw_spectrum(column, working, state);
        column.add_space(4.0f);
        column.horizontal(
            [&](fw::gui::Ui& row) { draw_focus_editor(row, working.focus, state.selected_point); });
        column.add_space(8.0f);
        card(column, [&](fw::gui::Ui& inner) {
            draw_knob_grids(
                inner,
                {working.attack, working.release, working.transient_guard, working.tone_guard,
                 working.low, working.high, working.mix, working.output},
                state);
        });
        ImGui::PopItemWidth();
    });
}

void draw_editor(fw::gui::Ui& ui, Settings& working, EditorState& state) {
    const float width = ui.available_size().x;
    // A NaN width falls back to the same 95 floor.
    ImGui::PushItemWidth(std::isnan(width) ? 95.0f : editor_slider_width(width));
    // Recorded before any widget runs, so guard_band_limits can tell whether low or high was
    // edited this frame.
    const float low_at_entry = working.low;

    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 area_min = window->Pos;
    const ImVec2 area_max = window->Pos + window->Size;
    // Painted first over the whole window so everything else draws on top.
    fw::gui::paint_mesh(ui.painter(),
                        ::ui::gradient_rect(area_min, area_max, Color32::rgb(20, 21, 24),
                                            Color32::rgb(14, 15, 17)));

    ui.add_space(2.0f);
    ui.horizontal([&](fw::gui::Ui& row) {
        draw_header(row, working, state.delta_listen, state.last_preset, state.slots,
                    state.current_slot);
    });
    ui.add_space(6.0f);
    ui.horizontal([&](fw::gui::Ui& row) { draw_meters(row, state, working); });
    ui.add_space(6.0f);
    const float body = body_height(ui.available_size().y);
    ui.horizontal([&](fw::gui::Ui& row) {
        card(row, [&](fw::gui::Ui& inner) { detection_column(inner, body, working, state); });
        row.add_space(4.0f);
        spectrum_column(row, working, state);
    });
    separator(6.0f);
    help_label(ui, state.help_text);

    guard_band_limits(working, low_at_entry);
    state.pointer_down = ui.any_button_down();
    // Within 300 ms of the last activity that ingest_snapshot records, repaints are requested
    // about every 33 ms.
    if (EditorClock::now() - state.last_activity < std::chrono::milliseconds(300))
        ui.ctx().request_repaint_after(0.033);
    ImGui::PopItemWidth();
}

}  // namespace korvel
