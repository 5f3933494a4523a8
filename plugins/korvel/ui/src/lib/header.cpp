/*
 * Draws the header row and implements its A/B slots and presets: an accent bar and title on the
 * left, then controls placed from the right edge leftwards. The working settings are the live
 * copy, and the two slots hold stored copies. Switching saves the working copy into the current
 * slot before loading the other. Applying a preset overwrites the listed working fields, clears
 * the focus points, and turns bypass and delta listening off.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "korvel/ui/header.h"

#include <imgui_internal.h>

#include <string>

#include "controls.h"
#include "korvel/ui/presets.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace korvel {
namespace {

using fw::gui::FontId;
using fw::gui::Response;

constexpr float kAccentHeight = 26.0f;
constexpr float kPresetBoxWidth = 155.0f;
constexpr float kSeparatorSpacing = 6.0f;

}  // namespace

void select_slot(std::uint64_t target, Settings& working, Slots& slots,
                 std::uint64_t& current_slot) {
    // Only slots 0 and 1 exist, and choosing the current slot does nothing, so the stored copy
    // never overwrites unsaved edits.
    if (target > 1 || target == current_slot) return;
    // An out-of-range current slot saves into slot 0.
    slots[current_slot > 1 ? 0 : current_slot] = working;
    working = slots[target];
    current_slot = target;
}

void copy_a_to_b(Settings& working, Slots& slots, std::uint64_t current_slot) {
    // Working edits are saved first, then A overwrites B. When B is current, working reloads from
    // A, so B's edits are replaced as well.
    slots[current_slot == 1 ? 1 : 0] = working;
    slots[1] = slots[0];
    if (current_slot == 1) working = slots[0];
}

void apply_preset(std::size_t index, Settings& working, bool& delta_listen,
                  std::uint64_t& last_preset) {
    // An out-of-range index changes nothing, not even last_preset.
    if (index >= presets().size()) return;
    const Settings& p = presets()[index].settings;
    last_preset = index;
    working.depth = p.depth;
    working.sharpness = p.sharpness;
    working.threshold = p.threshold;
    working.ratio = p.ratio;
    working.attack = p.attack;
    working.release = p.release;
    working.transient_guard = p.transient_guard;
    working.low = p.low;
    working.high = p.high;
    working.mix = p.mix;
    working.output = p.output;
    working.tone_guard = p.tone_guard;
    working.knee = p.knee;
    // Focus points are cleared rather than taken from the preset.
    working.focus = FocusPoints{};
    working.bypass = false;
    delta_listen = false;
}

std::string_view preset_box_text(const Settings& working) {
    for (const Preset& p : presets()) {
        // The first preset whose settings equal the working ones names the box, so any edit turns
        // it to Custom.
        if (settings_equal(working, p.settings)) return p.name;
    }
    return "Custom";
}

void draw_header(fw::gui::Ui& row, Settings& working, bool& delta_listen,
                 std::uint64_t& last_preset, Slots& slots, std::uint64_t& current_slot) {
    // A 4 × 26 accent bar, followed by the title and subtitle centred in a cell one frame height
    // plus 4 tall.
    const Response bar = controls::reserve(row, ImVec2(4.0f, kAccentHeight));
    row.painter()->AddRectFilled(bar.min, bar.max, ::ui::kAccent.straight(), 1.0f);
    const float height = ImGui::GetFrameHeight() + 4.0f;
    controls::centred_label(row, "KORVEL", FontId{26.0f, ::ui::kMedium}, ::ui::kText, height);
    controls::centred_label(row, "RESONANCE SUPPRESSOR", FontId{12.0f, fw::gui::kProportional},
                            ::ui::kCaptionGrey, height);
    // The rest of the row goes to the controls, which place themselves inside its rectangle.
    const Response rest = controls::reserve_rest_of_row(row, height);
    draw_header_controls(row, rest.min, rest.max, working, delta_listen, last_preset, slots,
                         current_slot);
}

void draw_header_controls(fw::gui::Ui& ui, ImVec2 min, ImVec2 max, Settings& working,
                          bool& delta_listen, std::uint64_t& last_preset, Slots& slots,
                          std::uint64_t& current_slot) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Placement starts at the right edge and steps left: with max.x 800, spacing 8 and a 60-wide
    // BYPASS, BYPASS sits at x 740 and the next item ends at 732.
    controls::RightToLeft place{max.x, (min.y + max.y) * 0.5f, spacing};

    const bool bypass_on = working.bypass;
    const Response bypass = controls::selectable(
        ui, place.place(controls::selectable_size(ui, "BYPASS")), "bypass", "BYPASS", bypass_on);
    ui.hover_text(bypass, "Crossfade to the delayed dry signal.");
    if (bypass.clicked) working.bypass = !working.bypass;

    const Response delta = controls::selectable(
        ui, place.place(controls::selectable_size(ui, "DELTA")), "delta", "DELTA", delta_listen);
    ui.hover_text(delta, "Hear only what is removed: delayed dry minus wet, before output trim.");
    if (delta.clicked) delta_listen = !delta_listen;

    const auto separator = [&] {
        // Each separator takes a 13 px slot, with its line in the middle and 6 px on either side.
        const ImVec2 at = place.place(ImVec2(2.0f * kSeparatorSpacing + 1.0f, max.y - min.y));
        controls::vertical_separator(ui, at.x + kSeparatorSpacing, min.y, max.y);
    };
    separator();

    const Response copy = controls::button(
        ui, place.place(controls::button_size(ui, "COPY A TO B")), "copy-a-to-b", "COPY A TO B");
    if (copy.clicked) copy_a_to_b(working, slots, current_slot);

    // B is placed before A because placement runs leftwards, so A appears to the left of B.
    const Response b = controls::selectable(ui, place.place(controls::selectable_size(ui, "B")),
                                            "slot-b", "B", current_slot == 1);
    if (b.clicked) select_slot(1, working, slots, current_slot);
    const Response a = controls::selectable(ui, place.place(controls::selectable_size(ui, "A")),
                                            "slot-a", "A", current_slot == 0);
    if (a.clicked) select_slot(0, working, slots, current_slot);

    separator();

    const float frame_h = ImGui::GetFrameHeight();
    // The combo is positioned by the cursor rather than by a Response, and is kPresetBoxWidth
    // wide.
    ImGui::SetCursorScreenPos(place.place(ImVec2(kPresetBoxWidth, frame_h)));
    ImGui::SetNextItemWidth(kPresetBoxWidth);
    const std::string shown(preset_box_text(working));
    if (ImGui::BeginCombo("##resonance-preset", shown.c_str())) {
        preset_menu(delta_listen, last_preset, working);
        ImGui::EndCombo();
    }
}

void preset_menu(bool& delta_listen, std::uint64_t& last_preset, Settings& working) {
    for (std::size_t i = 0; i < presets().size(); ++i) {
        const std::string name(presets()[i].name);
        // The highlight follows the last applied preset, not whether the settings still match it.
        if (controls::layout_selectable(name.c_str(), last_preset == i, ImVec2(0.0f, 0.0f)))
            apply_preset(i, working, delta_listen, last_preset);
    }
}

}  // namespace korvel
