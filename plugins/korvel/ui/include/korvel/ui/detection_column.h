#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/ui.h"
#include "korvel/settings.h"
#include "ui/knob.h"

namespace korvel {

struct EditorState;

inline constexpr float kDetectionWidth = 236.0f;

// The Ratio knob turns a position 0..100 whose square maps onto ratios 1..20.
float ratio_to_position(float ratio);
float position_to_ratio(float position);
// "∞:1" from 20 up, else one decimal and ":1".
std::string ratio_display_text(float ratio);
// A typed ratio: "6", "6:1", "inf" or "∞"; clamped to 1..20; none when it is no number.
std::optional<float> parse_ratio_text(std::string_view text);
std::string ratio_field_formatter(double position);
std::optional<double> ratio_field_parser(std::string_view text);

// Knob, caption and a value field showing the ratio; returns the knob's response.
fw::gui::Response ratio_knob(fw::gui::Ui& ui, std::string_view caption_text, float& position,
                             ::ui::Range range, float default_position, float size,
                             fw::gui::Color32 colour);

// The KNEE group: SOFT and HARD, each putting its description in the help line on hover.
void knee_selector(fw::gui::Ui& ui, Knee& knee, std::string& help_text);

// The static cut over bump heights 0 to 18 dB, 91 points, in `plot` (0 dB of cut at the top,
// 20 dB at the bottom).
std::vector<ImVec2> cut_curve_points(const Settings& working, ImVec2 plot_min, ImVec2 plot_max);
// The small graph of the static cut beside the knee options.
void draw_cut_curve(fw::gui::Ui& row, const Settings& working);

void draw_detection(fw::gui::Ui& ui, Settings& working, EditorState& state);
// The DETECTION card's contents: 236 wide, at least `body_height` - 28 tall.
void detection_column(fw::gui::Ui& ui, float body_height, Settings& working, EditorState& state);

}  // namespace korvel
