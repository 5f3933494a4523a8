/*
 * Draws the two rows of small slider controls under the spectrum. draw_knob_grids builds four cell
 * callbacks per row, each bound by reference to one value of the caller's settings, and grid_row
 * lays the cells out side by side at equal widths. Each cell calls small_knob, which clamps its
 * value into range, draws caption and slider, then applies Shift fine steps and double-click
 * resets and routes hover text into the shared help line. The label passed to small_knob is also
 * the key for its reset value, so it must match reset_value_for_label's table exactly.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "korvel/ui/knob_grids.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "korvel/ui/help.h"
#include "ui/widgets.h"

namespace korvel {
namespace {

constexpr float kColumnGap = 16.0f;

// Lays the cells of one grid row side by side at equal column widths.
void grid_row(fw::gui::Ui& ui, std::string_view id, float width,
              const std::function<void(fw::gui::Ui&)> (&cells)[4]) {
    ImGui::PushID(id.data(), id.data() + id.size());
    // Three gaps separate four columns: width 400 gives (400 - 48) / 4 = 88 px per column, and a
    // row narrower than 48 px gives zero-width columns rather than negative ones.
    const float column = std::max((width - 3.0f * kColumnGap) / 4.0f, 0.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float bottom = origin.y;
    for (int i = 0; i < 4; ++i) {
        // Every cell starts at the row's top; with 88 px columns the cells start 0, 104, 208 and
        // 312 px from the left edge.
        ImGui::SetCursorScreenPos(origin +
                                  ImVec2(static_cast<float>(i) * (column + kColumnGap), 0));
        // Together with the row id pushed above, the cell index keeps widget ids of different
        // cells and rows apart.
        ImGui::PushID(i);
        ImGui::BeginGroup();
        fw::gui::Ui cell(ui.ctx());
        cells[i](cell);
        ImGui::EndGroup();
        ImGui::PopID();
        // The group counts as the last item, so bottom ends at the lowest edge of the tallest
        // cell.
        bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
    // Going back to the row's origin and adding one dummy of full width and tallest height moves
    // the layout cursor below the whole row. Without this, the next row would start after
    // whichever cell was drawn last.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y));
    ImGui::Dummy(ImVec2(width, bottom - origin.y));
    ImGui::PopID();
}

}  // namespace

// Labels are matched exactly, case included; an unknown label gives none, so a double-click leaves
// its value alone.
std::optional<float> reset_value_for_label(std::string_view label) {
    static constexpr std::pair<std::string_view, float> table[] = {
        {"Mix", 100.0f},
        {"Attack", 5.0f},
        {"Output", 0.0f},
        {"Release", 80.0f},
        {"Tone guard", 0.0f},
        {"Low frequency", 200.0f},
        {"High frequency", 16000.0f},
        {"Transient guard", 30.0f},
    };
    for (const auto& [name, value] : table) {
        if (name == label) return value;
    }
    return std::nullopt;
}

float fine_step(float before, float after) {
    // Before 10 and after 30 gives 10 + 20 × 0.1 = 12.
    return before + (after - before) * 0.1f;
}

void small_knob(fw::gui::Ui& ui, std::string_view label, float& value, float start, float end,
                std::string_view suffix, bool logarithmic, std::string_view help,
                EditorState& state) {
    ImGui::BeginGroup();
    fw::gui::Ui group(ui.ctx());
    ::ui::caption(group, fw::gui::to_upper(label));
    // Last frame's value, kept so a Shift drag can scale back this frame's change.
    const float before = value;
    // A NaN shows as the range start, and out-of-range values are pulled into start..end. This
    // writes to the stored value even when the control is not touched.
    value = std::clamp(std::isnan(value) ? start : value, start, end);
    fw::gui::Slider slider;
    slider.min = start;
    slider.max = end;
    slider.logarithmic = logarithmic;
    slider.suffix = suffix;
    slider.value_field = true;
    const fw::gui::Response r = group.slider_float(value, slider);
    if (r.dragged && group.shift()) value = fine_step(before, value);
    // The reset runs after the fine step, so a double-click wins over any drag change in the same
    // frame.
    if (r.double_clicked) {
        if (const auto reset = reset_value_for_label(label)) value = *reset;
    }
    set_help_on_hover(r, state, help);
    ImGui::EndGroup();
}

void draw_knob_grids(fw::gui::Ui& ui, KnobGridValues v, EditorState& state) {
    const float width = std::max(ui.available_size().x, 0.0f);
    using Cell = std::function<void(fw::gui::Ui&)>;
    // The cells capture v and state by reference; this is sound because grid_row calls them before
    // this function returns.
    const Cell first[4] = {
        [&](fw::gui::Ui& c) {
            small_knob(c, "Attack", v.attack, 1.0f, 200.0f, " ms", true,
                       "How fast cuts grow. Short catches brief whistles.", state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "Release", v.release, 10.0f, 1000.0f, " ms", true,
                       "How fast cuts recover after a resonance stops.", state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "Transient guard", v.transient_guard, 0.0f, 100.0f, " %", false,
                       "Relaxes cuts on attacks to keep punch. Turn down to catch short rings.",
                       state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "Tone guard", v.tone_guard, 0.0f, 100.0f, " %", false,
                       "Keeps bumps that follow the played note (the harmonics a bass is built "
                       "on) and still cuts rings fixed in Hz. Needs a few different notes to "
                       "tell them apart.",
                       state);
        },
    };
    const Cell second[4] = {
        [&](fw::gui::Ui& c) {
            // Low stops at 19999 and High starts at 21, so each can leave room for the other;
            // keeping low below high is left to guard_band_limits.
            small_knob(c, "Low frequency", v.low, 20.0f, 19999.0f, " Hz", true,
                       "Lower processing boundary. Protect the source's body.", state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "High frequency", v.high, 21.0f, 20000.0f, " Hz", true,
                       "Upper processing boundary, also limited by Nyquist.", state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "Mix", v.mix, 0.0f, 100.0f, " %", false,
                       "Blend of processed and delayed dry signal.", state);
        },
        [&](fw::gui::Ui& c) {
            small_knob(c, "Output", v.output, -12.0f, 12.0f, " dB", false,
                       "Output trim, for level-matched comparison.", state);
        },
    };
    grid_row(ui, "knob-grid-1", width, first);
    ui.add_space(6.0f);
    grid_row(ui, "knob-grid-2", width, second);
}

}  // namespace korvel
