#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/gui/color.h"
#include "framework/gui/ui.h"
#include "korvel/settings.h"
#include "korvel/snapshot.h"

namespace korvel {

struct EditorState;

// The plot inside the spectrum view's rectangle, margins left for the scales and labels.
struct PlotArea {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    float width() const { return right - left; }
    float height() const { return bottom - top; }
    float mid() const { return (top + bottom) * 0.5f; }
    bool contains(ImVec2 p) const {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }
};

PlotArea plot_area(ImVec2 view_min, ImVec2 view_max);
// The view's height for the height left in the column.
float spectrum_view_height(float available_height);

// 20 Hz at the left edge to 20 kHz at the right, logarithmic, clamped to the plot.
float frequency_to_x(float frequency_hz, const PlotArea& plot);
// -100 dB at the bottom to 0 dB at the top, pinned to the edges.
float level_to_y(float level_db, const PlotArea& plot);
// 0 dB of cut at the top, 20 dB three quarters down; not clamped.
float cut_to_y(float cut_db, const PlotArea& plot);
// 0 dB on the mid line, ±18 dB 0.325 of the height away; not clamped.
float focus_to_y(float offset_db, const PlotArea& plot);

// One screen point per display point: x of its frequency, y of the curve's level.
std::vector<ImVec2> curve_points(const DisplayCurve& curve, const PlotArea& plot);
// The summed Focus curve at the display frequencies.
std::vector<ImVec2> focus_curve_points(const FocusPoints& points, const PlotArea& plot);

// A level bar's filled share: -72 dBFS empty to 0 dBFS full; not a number is empty.
float level_bar_fraction(float peak);
// The output bar turns to the accent from full scale up.
fw::gui::Color32 output_bar_colour(float output_peak);
// Vertex alpha of the tone-protection strip, at most 170.
std::uint8_t protection_alpha(float protection);

// Triangles between two point rows of equal length, vertex pairs (first[k], second[k]) with
// colours per vertex.
fw::gui::Mesh strip_mesh(std::span<const ImVec2> first, std::span<const ImVec2> second,
                         std::span<const fw::gui::Color32> first_colours,
                         std::span<const fw::gui::Color32> second_colours);

// "20" ... "500", then "1k" ... "20k".
std::string frequency_label(float frequency_hz);
// "−5": a minus sign before the cut.
std::string cut_label(float cut_db);
std::string hover_text(float frequency_hz);

// The spectrum view with its Focus and band editing, over the whole available width.
void draw_spectrum(fw::gui::Ui& ui, Settings& working, EditorState& state);

}  // namespace korvel
