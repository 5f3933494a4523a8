/*
 * Draws the spectrum editor: a framed plot with input and output level bars, frequency and level
 * grids, the measured spectrum, baseline and smoothed curves, the cut curve, the tone-protection
 * band, the focus curve with its numbered points, and the two band handles. The public mapping
 * functions turn frequency, level, cut and focus offset into plot coordinates and are shared with
 * the editing code. draw_spectrum allocates the view and paints everything. It then handles hover
 * and double-click and passes drag and wheel input to edit_spectrum.
 */
#include "korvel/ui/spectrum_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "korvel/ui/editor_state.h"
#include "korvel/ui/spectrum_edit.h"

namespace korvel {

namespace {

using fw::gui::Align;
using fw::gui::Anchor;
using fw::gui::Color32;
using fw::gui::FontId;

// ln(1000), the width of the 20 Hz–20 kHz axis in natural-log units.
constexpr float kLn1000 = 6.9077554f;
// The toolkit reports the wheel in notches; one notch scrolls this many points.
constexpr float kPointsPerWheelNotch = 50.0f;

constexpr Color32 kAccent = Color32::rgb(255, 1, 96);
constexpr Color32 kFocusBlue = Color32::rgb(126, 167, 216);
constexpr Color32 kLabelGrey = Color32::rgb(140, 146, 156);
constexpr Color32 kTextWhite = Color32::rgb(232, 233, 236);
constexpr Color32 kGrid = Color32::rgb(30, 32, 36);

constexpr FontId kLabelFont{12.0f, fw::gui::kProportional};

// A NaN input passes through unchanged, so callers screen out NaN first.
float clamp_unit(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Text longer than 63 characters is truncated.
std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

// Both level bars: the track, then the filled part from the bottom.
void level_bar(ImDrawList* p, const PlotArea& plot, float x0, float peak, Color32 colour) {
    p->AddRectFilled(ImVec2(x0, plot.top), ImVec2(x0 + 4.0f, plot.bottom),
                     Color32::rgb(26, 28, 32).straight(), 1.0f);
    const float t = level_bar_fraction(peak);
    p->AddRectFilled(ImVec2(x0, plot.bottom - t * plot.height()), ImVec2(x0 + 4.0f, plot.bottom),
                     colour.straight(), 2.0f);
}

void grid_and_scales(fw::gui::Ui& ui, const PlotArea& plot) {
    ImDrawList* p = ui.painter();
    for (float f :
         {20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f}) {
        const float x = frequency_to_x(f, plot);
        p->AddLine(ImVec2(x, plot.top), ImVec2(x, plot.bottom), kGrid.straight(), 1.0f);
        ui.text(ImVec2(x, plot.bottom + 7.0f), Anchor{Align::kCenter, Align::kMin},
                frequency_label(f), kLabelFont, kLabelGrey);
    }
    for (float level : {-96.0f, -72.0f, -48.0f, -24.0f, 0.0f}) {
        // Same mapping as level_to_y: -96 dB sits 4% above the bottom and 0 dB at the top.
        const float y = plot.bottom - plot.height() * (level + 100.0f) / 100.0f;
        p->AddLine(ImVec2(plot.left, y), ImVec2(plot.right, y), kGrid.straight(), 1.0f);
        ui.text(ImVec2(plot.left - 7.0f, y), Anchor{Align::kMax, Align::kCenter},
                format("%.0f", level), kLabelFont, kLabelGrey);
    }
    // Cut labels sit right of the plot on the cut scale, which runs downward from 0 dB at the top.
    for (float c : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f})
        ui.text(ImVec2(plot.right + 7.0f, cut_to_y(c, plot)), Anchor{Align::kMin, Align::kCenter},
                cut_label(c), kLabelFont, kAccent);
    ui.text(ImVec2(plot.left - 30.0f, plot.top - 19.0f), Anchor{Align::kMin, Align::kMin},
            "dBFS / bin", kLabelFont, kLabelGrey);
    ui.text(ImVec2(plot.right + 30.0f, plot.top - 19.0f), Anchor{Align::kMax, Align::kMin},
            "Cut dB", kLabelFont, kAccent);
}

// Vertex rows for a strip whose colour is the same along each row.
fw::gui::Mesh uniform_strip(std::span<const ImVec2> first, std::span<const ImVec2> second,
                            Color32 first_colour, Color32 second_colour) {
    const std::vector<Color32> a(first.size(), first_colour);
    const std::vector<Color32> b(second.size(), second_colour);
    return strip_mesh(first, second, a, b);
}

// Copies each point's x onto one fixed y, giving the straight edge that a filled strip closes
// against.
std::vector<ImVec2> at_y(std::span<const ImVec2> points, float y) {
    std::vector<ImVec2> out(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) out[k] = ImVec2(points[k].x, y);
    return out;
}

void curves(ImDrawList* p, const PlotArea& plot, const Settings& working,
            const EditorState& state) {
    // The Focus curve can run far past ±18 dB; no curve draws outside the plot.
    p->PushClipRect(ImVec2(plot.left, plot.top), ImVec2(plot.right, plot.bottom), true);
    // Darkens the plot below the low edge and above the high edge.
    const Color32 shade = Color32::premultiplied(0, 0, 0, 120);
    p->AddRectFilled(ImVec2(plot.left, plot.top),
                     ImVec2(frequency_to_x(working.low, plot), plot.bottom), shade.straight());
    p->AddRectFilled(ImVec2(frequency_to_x(working.high, plot), plot.top),
                     ImVec2(plot.right, plot.bottom), shade.straight());

    // The spectrum fill fades from nearly clear at the bottom to faint at the curve.
    const std::vector<ImVec2> spectrum = curve_points(state.spectrum_db, plot);
    fw::gui::paint_mesh(p, uniform_strip(at_y(spectrum, plot.bottom), spectrum,
                                         Color32::from_unmultiplied(184, 192, 204, 4),
                                         Color32::from_unmultiplied(184, 192, 204, 34)));
    fw::gui::paint_polyline(p, spectrum, 1.2f, Color32::premultiplied(129, 134, 143, 179));
    fw::gui::paint_polyline(p, curve_points(state.baseline_db, plot), 1.0f,
                            Color32::rgb(70, 74, 82));
    fw::gui::paint_polyline(p, curve_points(state.smoothed_db, plot), 1.2f,
                            Color32::premultiplied(186, 186, 189, 204));

    // The cut curve hangs from the top edge; its fill runs from the top down to the curve and is
    // strongest at the curve.
    std::vector<ImVec2> cut(DISPLAY_BINS);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k)
        cut[k] = ImVec2(frequency_to_x(display_bin_hz(k), plot), cut_to_y(state.cut_db[k], plot));
    const std::vector<ImVec2> top = at_y(cut, plot.top);
    fw::gui::paint_mesh(p, uniform_strip(top, cut, Color32::from_unmultiplied(255, 1, 96, 6),
                                         Color32::from_unmultiplied(255, 1, 96, 100)));
    fw::gui::paint_polyline(p, cut, 1.6f, kAccent);

    // Tone protection shows as an 8 px band under the top edge, with each bin's opacity following
    // its protection.
    if (working.tone_guard > 0.0f) {
        std::vector<Color32> colours(DISPLAY_BINS);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k)
            colours[k] = Color32::from_unmultiplied(126, 167, 216,
                                                    protection_alpha(state.tone_protection[k]));
        fw::gui::paint_mesh(p, strip_mesh(top, at_y(cut, plot.top + 8.0f), colours, colours));
    }

    // Zero-offset line for the focus curve, drawn before the curve so it lies underneath.
    p->AddLine(ImVec2(plot.left, plot.mid()), ImVec2(plot.right, plot.mid()),
               Color32::premultiplied(38, 50, 65, 77).straight(), 0.7f);
    fw::gui::paint_polyline(p, focus_curve_points(working.focus, plot), 1.3f, kFocusBlue);
    // Matches the clip push above; drawing after this can reach outside the plot.
    p->PopClipRect();
}

void focus_points(fw::gui::Ui& ui, const PlotArea& plot, const FocusPoints& points,
                  std::optional<std::size_t> selected) {
    ImDrawList* p = ui.painter();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].enabled) continue;
        const ImVec2 c(frequency_to_x(points[i].frequency, plot),
                       focus_to_y(points[i].sensitivity, plot));
        // An empty optional compares unequal to every index, so no point is highlighted.
        const bool is_selected = selected == i;
        p->AddCircleFilled(c, is_selected ? 7.0f : 5.0f, kFocusBlue.straight());
        if (is_selected)
            p->AddCircle(c, 10.0f, Color32::premultiplied(76, 100, 130, 153).straight(), 0, 1.0f);
        // Labels are slot numbers plus one, so a point keeps its label while other points are
        // added or disabled.
        ui.text(ImVec2(c.x, c.y - 12.0f), Anchor{Align::kCenter, Align::kMax},
                std::to_string(i + 1), kLabelFont, kTextWhite);
    }
}

void band_handle(ImDrawList* p, const PlotArea& plot, float frequency_hz) {
    const float x = frequency_to_x(frequency_hz, plot);
    p->AddLine(ImVec2(x, plot.top), ImVec2(x, plot.bottom),
               Color32::premultiplied(98, 102, 109, 179).straight(), 1.0f);
    // A 12 × 30 px grip centred on the plot's middle.
    const ImVec2 min(x - 6.0f, plot.mid() - 15.0f), max(x + 6.0f, plot.mid() + 15.0f);
    p->AddRectFilled(min, max, Color32::rgb(46, 49, 55).straight(), 2.0f);
    p->AddRect(min, max, Color32::premultiplied(92, 96, 102, 128).straight(), 6.0f, 0, 1.0f);
}

}  // namespace

PlotArea plot_area(ImVec2 view_min, ImVec2 view_max) {
    // The margins leave room for the level scale and input bar on the left, the cut scale and
    // output bar on the right, and the frequency labels below.
    return {view_min.x + 46.0f, view_min.y + 26.0f, view_max.x - 42.0f, view_max.y - 26.0f};
}

float spectrum_view_height(float available_height) {
    // The view takes what is left after 290 px, held between 180 and 540 px: 600 px available
    // gives 310.
    const float h = available_height - 290.0f;
    if (!(h > 180.0f)) return 180.0f;  // also when the layout reports no number
    return std::min(h, 540.0f);
}

float frequency_to_x(float frequency_hz, const PlotArea& plot) {
    // Frequencies under 20 Hz pin to the left edge and those above 20 kHz to the right; 200 Hz
    // lands a third of the way across.
    const float t = std::log(std::max(frequency_hz, 20.0f) / 20.0f) / kLn1000;
    return plot.left + plot.width() * std::clamp(t, 0.0f, 1.0f);
}

float level_to_y(float level_db, const PlotArea& plot) {
    // Runs from -100 dB at the bottom to 0 dB at the top, clamped: -50 dB is the middle.
    return plot.bottom - plot.height() * std::clamp(level_db + 100.0f, 0.0f, 100.0f) / 100.0f;
}

float cut_to_y(float cut_db, const PlotArea& plot) {
    // Not clamped: a 20 dB cut reaches 0.75 of the height and deeper cuts run lower, which the
    // clip rect in curves hides.
    return plot.top + plot.height() * 0.75f * cut_db / 20.0f;
}

float focus_to_y(float offset_db, const PlotArea& plot) {
    // Positive offsets go up: +36 dB sits 0.65 heights above the middle; y_to_sensitivity inverts
    // this.
    return plot.mid() - plot.height() * 0.65f * offset_db / 36.0f;
}

std::vector<ImVec2> curve_points(const DisplayCurve& curve, const PlotArea& plot) {
    std::vector<ImVec2> points(DISPLAY_BINS);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k)
        points[k] = ImVec2(frequency_to_x(display_bin_hz(k), plot), level_to_y(curve[k], plot));
    return points;
}

std::vector<ImVec2> focus_curve_points(const FocusPoints& points, const PlotArea& plot) {
    std::vector<ImVec2> out(DISPLAY_BINS);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float f = display_bin_hz(k);
        out[k] = ImVec2(frequency_to_x(f, plot), focus_to_y(focus_curve_db(f, points), plot));
    }
    return out;
}

float level_bar_fraction(float peak) {
    if (std::isnan(peak)) peak = 1e-6f;
    // -72 dBFS and below is empty and 0 dBFS is full; a peak of 0.1 (-20 dB) fills about 72%.
    const float t = (20.0f * std::log10(std::max(peak, 1e-6f)) + 72.0f) / 72.0f;
    return clamp_unit(t);
}

Color32 output_bar_colour(float output_peak) {
    // Turns to the accent colour once the peak reaches full scale; each channel is scaled by 0.75
    // with alpha 191, a 75% premultiplied tint.
    const Color32 base = output_peak >= 1.0f ? kAccent : kTextWhite;
    const auto scale = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(c * 0.75f + 0.5f, 0.0f, 255.0f));
    };
    return Color32::premultiplied(scale(base.r), scale(base.g), scale(base.b), 191);
}

std::uint8_t protection_alpha(float protection) {
    const float p = std::isnan(protection) ? 0.0f : clamp_unit(protection);
    // Full protection maps to alpha 170.
    return static_cast<std::uint8_t>(std::clamp(p * 170.0f, 0.0f, 255.0f));
}

fw::gui::Mesh strip_mesh(std::span<const ImVec2> first, std::span<const ImVec2> second,
                         std::span<const Color32> first_colours,
                         std::span<const Color32> second_colours) {
    // Uses the shortest of the four inputs, so any extra points or colours are ignored.
    const std::size_t n =
        std::min({first.size(), second.size(), first_colours.size(), second_colours.size()});
    fw::gui::Mesh mesh;
    mesh.vertices.reserve(2 * n);
    // Vertices interleave: index 2k comes from the first row and 2k+1 from the second.
    for (std::size_t k = 0; k < n; ++k) {
        mesh.vertices.push_back({first[k], first_colours[k]});
        mesh.vertices.push_back({second[k], second_colours[k]});
    }
    if (n < 2) return mesh;
    mesh.indices.reserve(6 * (n - 1));
    // Each segment gets two triangles: for k = 1 the indices are 0,1,2 and 1,2,3.
    for (std::uint32_t k = 1; k < n; ++k)
        for (std::uint32_t i : {2 * k - 2, 2 * k - 1, 2 * k, 2 * k - 1, 2 * k, 2 * k + 1})
            mesh.indices.push_back(i);
    return mesh;
}

std::string frequency_label(float frequency_hz) {
    if (frequency_hz < 1000.0f) return format("%.0f", frequency_hz);
    // From 1 kHz up, values are shown in thousands with a k suffix.
    return fw::gui::format_decimals(frequency_hz / 1000.0f, 0, 9) + "k";
}

std::string cut_label(float cut_db) {
    // Prefixed with a true minus sign, because the values passed in are cut amounts.
    return "\u2212" + format("%.0f", cut_db);
}

std::string hover_text(float frequency_hz) {
    return format("%.0f", frequency_hz) +
           " Hz \u2022 Double-click to add focus; drag a node to tame/protect; wheel sets width";
}

void draw_spectrum(fw::gui::Ui& ui, Settings& working, EditorState& state) {
    const ImVec2 avail = ui.available_size();
    const fw::gui::Response r = ui.allocate_exact_size(
        ImVec2(avail.x, spectrum_view_height(avail.y)), fw::gui::kSenseClickAndDrag);
    const PlotArea plot = plot_area(r.min, r.max);
    ImDrawList* p = ui.painter();

    p->AddRectFilled(r.min, r.max, Color32::rgb(9, 10, 11).straight(), 3.0f);
    p->AddRect(r.min, r.max, Color32::rgb(44, 47, 53).straight(), 3.0f, 0, 1.0f);

    // The input bar sits in the left margin and the output bar in the right.
    level_bar(p, plot, r.min.x + 5.0f, state.input_peak,
              Color32::premultiplied(138, 144, 153, 191));
    level_bar(p, plot, r.max.x - 9.0f, state.output_peak, output_bar_colour(state.output_peak));

    grid_and_scales(ui, plot);
    // The curves and points show the settings as they were before this frame's edit; the band
    // handles, drawn last, already show it.
    curves(p, plot, working, state);
    focus_points(ui, plot, working.focus, state.selected_point);

    // Hint shown while the input is silent; a NaN peak fails the test and hides it.
    if (state.input_peak < 1e-6f)
        ui.text(ImVec2((plot.left + plot.right) * 0.5f, plot.mid() + 42.0f),
                Anchor{Align::kCenter, Align::kCenter}, "Play audio to inspect its resonances",
                FontId{18.0f, fw::gui::kProportional}, kLabelGrey);

    const std::optional<ImVec2> hover = ui.hover_pos();
    // The hover line, tooltip and double-click act only inside the plot, not over the margins.
    if (r.hovered && hover && plot.contains(*hover)) {
        const float f = x_to_frequency(hover->x, plot);
        p->AddLine(ImVec2(hover->x, plot.top), ImVec2(hover->x, plot.bottom),
                   Color32::premultiplied(70, 70, 71, 77).straight(), 0.7f);
        ui.hover_text(r, hover_text(f));
        if (r.clicked && r.double_clicked) {
            // The new point goes at the pointer's frequency and becomes selected; with no free
            // slot nothing changes.
            if (const auto slot = place_focus_point(working.focus, f)) state.selected_point = slot;
        }
    }

    SpectrumInput input;
    input.hovered = r.hovered;
    input.drag_started = r.drag_started;
    input.dragged = r.dragged;
    input.drag_stopped = r.drag_stopped;
    input.pointer = r.interact_pointer_pos;
    input.shift = ui.shift();
    // Wheel notches become points for wheel_width.
    input.scroll_points = ui.scroll_y() * kPointsPerWheelNotch;
    edit_spectrum(input, plot, working, state.selected_point, state.drag_target);

    band_handle(p, plot, working.low);
    band_handle(p, plot, working.high);
}

}  // namespace korvel
