/*
 * Draws the detection column: a large depth knob, a row of sharpness, threshold and ratio knobs in
 * equal thirds, then a knee selector beside a plot of the static cut curve. Ratio is edited as a
 * 0–100 position on a square-root mapping over 1:1 to 20:1. That one position feeds both the knob
 * and a drag field, whose formatter and parser show and accept ratio text. Each control writes
 * straight into the working settings. Help text is set through set_help_on_hover or, for the knee
 * options, directly while hovered.
 */
#include "korvel/ui/detection_column.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls.h"
#include "korvel/static_cut.h"
#include "korvel/ui/editor_state.h"
#include "korvel/ui/help.h"
#include "ui/widgets.h"

namespace korvel {

namespace {

using fw::gui::Align;
using fw::gui::Anchor;
using fw::gui::Color32;

constexpr Color32 kAccent = Color32::rgb(255, 1, 96);

constexpr const char* kDepthHelp = "Largest cut. 0 dB does nothing.";
constexpr const char* kSharpnessHelp = "Low: smooth broad bumps. High: narrow rings.";
constexpr const char* kThresholdHelp =
    "How far a band must rise above its neighbours before it is cut. Raise it until only the "
    "harsh parts are cut.";
constexpr const char* kRatioHelp =
    "Cut per dB above the threshold. Low ratios leave small bumps nearly alone and still cut "
    "big ones; \u221E:1 flattens every bump to the threshold.";
constexpr const char* kSoftHelp = "Soft knee: cuts fade in gradually around the threshold.";
constexpr const char* kHardHelp =
    "Hard knee: cuts start right at the threshold and grip twice as fast.";

// Keeps a not-a-number as it is, unlike std::clamp's unspecified result.
float clamp_keep_nan(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

std::string_view trim(std::string_view s) {
    // The cast to unsigned char keeps negative chars from reaching std::isspace, where they would
    // be undefined.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Strings of different lengths never match, so the loop only ever compares equal-length
    // strings byte by byte.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool knee_option(fw::gui::Ui& ui, const char* text, bool selected, ImFont* font) {
    ui.next_item();
    if (font != nullptr) ImGui::PushFont(font);
    bool clicked = controls::layout_selectable(text, selected, ImGui::CalcTextSize(text));
    if (font != nullptr) ImGui::PopFont();
    // focus_stop_last_item is evaluated first so it always runs for the item just drawn; with
    // clicked on the left, the || would skip it after a mouse click.
    clicked = ui.focus_stop_last_item() || clicked;
    return clicked;
}

void ratio_control(fw::gui::Ui& ui, Settings& working, EditorState& state) {
    // The knob edits a position, not the ratio, and its default position comes from a
    // default-constructed Settings.
    float position = ratio_to_position(working.ratio);
    const float default_position = ratio_to_position(Settings{}.ratio);
    const fw::gui::Response r = ratio_knob(ui, "Ratio", position, ::ui::Range{0.0f, 100.0f},
                                           default_position, 58.0f, kAccent);
    // An untouched knob keeps whatever ratio the host or a preset set, exactly.
    if (!(position == ratio_to_position(working.ratio)))
        working.ratio = position_to_ratio(position);
    set_help_on_hover(r, state, kRatioHelp);
}

}  // namespace

float ratio_to_position(float ratio) {
    // Square-root curve over ratios 1 to 20: ratio 5 gives sqrt(4/19) ≈ 0.459, so position ≈ 45.9.
    // Ratio 1 maps to 0 and ratio 20 or more to 100, so low ratios get more of the knob's travel.
    return std::sqrt(clamp_keep_nan((ratio - 1.0f) / 19.0f, 0.0f, 1.0f)) * 100.0f;
}

float position_to_ratio(float position) {
    const float c = clamp_keep_nan(position / 100.0f, 0.0f, 1.0f);
    // Inverse of ratio_to_position: position 45.9 gives 19 × 0.459² + 1 ≈ 5.0, and positions
    // outside 0–100 clamp to ratios 1 and 20.
    return 19.0f * c * c + 1.0f;
}

std::string ratio_display_text(float ratio) {
    // 20:1 is the top of the range and reads as infinity, matching the ∞:1 that parse_ratio_text
    // turns back into 20.
    if (ratio >= 20.0f) return "\u221E:1";
    char text[64];
    // Below 20 the ratio shows with one decimal, so 2.5 shows as 2.5:1.
    std::snprintf(text, sizeof text, "%.1f:1", static_cast<double>(ratio));
    return text;
}

std::optional<float> parse_ratio_text(std::string_view text) {
    // Trimming on both sides of the suffix strip lets " 4 :1 " reduce to "4", and the loop removes
    // repeated suffixes, so "4:1:1" also gives 4.
    text = trim(text);
    while (text.ends_with(":1")) text.remove_suffix(2);
    text = trim(text);
    // Infinity, typed as the symbol or as inf in any letter case, means the top ratio of 20.
    if (text == "\u221E" || equals_ignoring_case(text, "inf")) return 20.0f;
    if (text.empty()) return std::nullopt;
    // strtof needs a NUL-terminated buffer, which a string_view does not guarantee.
    const std::string owned(text);
    char* end = nullptr;
    const float v = std::strtof(owned.c_str(), &end);
    // Any unparsed trailing character, as in "4x", rejects the whole text instead of keeping its
    // numeric prefix.
    if (end != owned.c_str() + owned.size()) return std::nullopt;
    // Out-of-range numbers are clamped, not rejected: "30" gives 20 and "0.5" gives 1.
    return clamp_keep_nan(v, 1.0f, 20.0f);
}

std::string ratio_field_formatter(double position) {
    // The drag field stores a position, so the text it shows is the ratio that position maps to.
    return ratio_display_text(position_to_ratio(static_cast<float>(position)));
}

std::optional<double> ratio_field_parser(std::string_view text) {
    const std::optional<float> ratio = parse_ratio_text(text);
    if (!ratio) return std::nullopt;
    // Typed ratio text becomes a knob position, so "5:1" sets the position to about 45.9.
    return ratio_to_position(*ratio);
}

fw::gui::Response ratio_knob(fw::gui::Ui& ui, std::string_view caption_text, float& position,
                             ::ui::Range range, float default_position, float size,
                             Color32 colour) {
    const fw::gui::Response r = ::ui::knob(ui, position, range, default_position, size, colour);
    ::ui::knob_caption(ui, caption_text, size);
    // The field uses the knob's range and an empty suffix, and the ratio formatter and parser
    // replace its plain number text while both controls edit the same position.
    fw::gui::DragField field{range.min, range.max, 0.5f, ""};
    field.formatter = ratio_field_formatter;
    field.parser = ratio_field_parser;
    ui.drag_float(position, field);
    return r;
}

void knee_selector(fw::gui::Ui& ui, Knee& knee, std::string& help_text) {
    ui.next_item();
    ImGui::BeginGroup();
    // A separate Ui on the same context lays out the caption and both options inside the ImGui
    // group.
    fw::gui::Ui group(ui.ctx());
    ::ui::caption(group, "KNEE");
    ImFont* font = ui.ctx().font({13.0f, fw::gui::kProportional});
    if (knee_option(group, "SOFT", knee == Knee::Soft, font)) knee = Knee::Soft;
    // IsItemHovered refers to the selectable that knee_option just submitted, so each option sets
    // its own help text.
    if (ImGui::IsItemHovered()) help_text = kSoftHelp;
    if (knee_option(group, "HARD", knee == Knee::Hard, font)) knee = Knee::Hard;
    if (ImGui::IsItemHovered()) help_text = kHardHelp;
    ImGui::EndGroup();
}

std::vector<ImVec2> cut_curve_points(const Settings& working, ImVec2 plot_min, ImVec2 plot_max) {
    const float width = plot_max.x - plot_min.x;
    const float height = plot_max.y - plot_min.y;
    // 91 samples of bump height from 0 to 18 dB in 0.2 dB steps; for example, i = 45 is h = 9.
    std::vector<ImVec2> points(91);
    for (int i = 0; i <= 90; ++i) {
        const float h = static_cast<float>(i) * 18.0f / 90.0f;
        // Cuts are capped at 20 dB so the curve stays inside the plot, whose bottom edge stands
        // for 20 dB.
        const float cut = std::min(
            static_cut_db(h - working.threshold, working.knee, working.ratio, working.depth),
            20.0f);
        // x spreads 0–18 dB across the width, and y grows downward with the cut, so a 10 dB cut
        // sits halfway down.
        points[static_cast<std::size_t>(i)] =
            ImVec2(plot_min.x + width * h / 18.0f, plot_min.y + height * cut / 20.0f);
    }
    return points;
}

void draw_cut_curve(fw::gui::Ui& row, const Settings& working) {
    const fw::gui::Response r =
        row.allocate_exact_size(ImVec2(row.available_size().x, 62.0f), fw::gui::kSenseHover);
    ImDrawList* p = row.painter();
    p->AddRectFilled(r.min, r.max, Color32::rgb(9, 10, 11).straight(), 3.0f);
    // The plotted area sits 6 px inside the dark background on every side.
    const ImVec2 min(r.min.x + 6.0f, r.min.y + 6.0f), max(r.max.x - 6.0f, r.max.y - 6.0f);
    const float width = max.x - min.x, height = max.y - min.y;
    // Vertical guide at the threshold, on the same 0–18 dB x scale as the curve.
    const float x = min.x + width * working.threshold / 18.0f;
    p->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), Color32::rgb(70, 74, 82).straight(), 1.0f);
    // Horizontal guide at the depth, capped at 20 dB like the curve.
    const float y = min.y + height * std::min(working.depth, 20.0f) / 20.0f;
    p->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), Color32::rgb(48, 50, 56).straight(), 1.0f);
    fw::gui::paint_polyline(p, cut_curve_points(working, min, max), 1.5f, kAccent);
    row.text(ImVec2(max.x, min.y), Anchor{Align::kMax, Align::kMin}, "CUT PER BUMP HEIGHT",
             fw::gui::FontId{10.0f, fw::gui::kProportional}, ::ui::kCaptionGrey);
}

void draw_detection(fw::gui::Ui& ui, Settings& working, EditorState& state) {
    // Supplies the default values passed to the smaller knobs; the depth knob passes 6 dB as a
    // literal instead.
    const Settings defaults;
    ::ui::caption(ui, "DETECTION");
    ui.add_space(4.0f);
    set_help_on_hover(
        ::ui::labelled_knob(ui, "Depth", working.depth, {0.0f, 20.0f}, 6.0f, " dB", 88.0f, kAccent),
        state, kDepthHelp);
    ui.add_space(8.0f);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Three equal columns share the row after two item gaps: a 400 px row with 8 px spacing gives
    // 128 px each.
    const float column_width = (ui.available_size().x - 2.0f * spacing) / 3.0f;
    ui.horizontal([&](fw::gui::Ui& row) {
        const fw::gui::Column column{column_width, 0.0f, true};
        row.column(column, [&](fw::gui::Ui& c) {
            set_help_on_hover(::ui::labelled_knob(c, "Sharpness", working.sharpness, {0.0f, 100.0f},
                                                  defaults.sharpness, " %", 58.0f, kAccent),
                              state, kSharpnessHelp);
        });
        row.column(column, [&](fw::gui::Ui& c) {
            set_help_on_hover(::ui::labelled_knob(c, "Threshold", working.threshold, {0.0f, 18.0f},
                                                  defaults.threshold, " dB", 58.0f, kAccent),
                              state, kThresholdHelp);
        });
        row.column(column, [&](fw::gui::Ui& c) { ratio_control(c, working, state); });
    });
    ui.add_space(4.0f);
    ui.horizontal([&](fw::gui::Ui& row) {
        knee_selector(row, working.knee, state.help_text);
        draw_cut_curve(row, working);
    });
}

void detection_column(fw::gui::Ui& ui, float body_height, Settings& working, EditorState& state) {
    // The column is kDetectionWidth wide and 28 px shorter than the body.
    ui.column(fw::gui::Column{kDetectionWidth, body_height - 28.0f, true},
              [&](fw::gui::Ui& column) { draw_detection(column, working, state); });
}

}  // namespace korvel
