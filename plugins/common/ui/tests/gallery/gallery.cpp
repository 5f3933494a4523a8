/*
 * Lays out a single test page with every shared widget at fixed screen positions. It records in
 * GalleryState the knob responses and rectangles that window tests probe. build_gallery applies
 * the theme and zeroes the frame counter. draw_gallery runs contents inside a resizable window
 * each frame. contents bumps `frames` after drawing, which is what Harness::pump counts to know a
 * frame has been drawn.
 */
#include "gallery.h"

#include <imgui.h>

#include <string>

#include "framework/gui/resizable_window.h"
#include "ui/knob.h"
#include "ui/mesh.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace ui::gallery {

namespace {

using fw::gui::FontId;
using fw::gui::Ui;

constexpr Color32 kCyan = Color32::rgb(64, 200, 255);
constexpr Color32 kGreen = Color32::rgb(90, 220, 140);

// A vertical group whose items start at (x, y).
struct At {
    // Moves the cursor, then opens a group. The destructor closes it, so each braced block below
    // gets exactly one BeginGroup/EndGroup pair. Copying is deleted so the group cannot be ended
    // twice.
    At(float x, float y) {
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        ImGui::BeginGroup();
    }
    ~At() { ImGui::EndGroup(); }
    At(const At&) = delete;
    At& operator=(const At&) = delete;
};

void contents(Ui& ui, ImVec2 min, ImVec2 max, GalleryState& s) {
    // The backdrop over everything but a bottom strip, which shows the panel fill.
    ImGui::PushClipRect(min, ImVec2(max.x, max.y - 60.0f), true);
    // paint_background fills the whole work rect. The clip rectangle keeps it out of the bottom 60
    // px.
    paint_background(ui);
    ImGui::PopClipRect();
    // The probe sits 30 px above the bottom, inside the unclipped 60 px strip, so the pixel there
    // shows the panel fill. Example: max.y 700 puts the strip from 640 and the probe at 670.
    s.panel_probe = ImVec2(min.x + 8.0f, max.y - 30.0f);
    {
        At place(min.x + 20.0f, max.y - 44.0f);
        caption(ui, "Panel fill below the backdrop");
    }

    {
        // From here on, positions are absolute screen coordinates and do not follow min and max
        // the way the bottom strip does.
        At place(20.0f, 16.0f);
        ui.label("KORVEL", FontId{26.0f, kMedium}, kText);
    }
    {
        At place(140.0f, 28.0f);
        ui.label("SHARED UI LIBRARY", FontId{12.0f, fw::gui::kProportional}, kCaptionGrey);
    }
    {
        At place(360.0f, 24.0f);
        ui.label("Body text 16 pt: Depth, Sharpness \u00B7 Threshold \u2014 1.5 dB",
                 FontId{kBodySize, fw::gui::kProportional}, kText);
    }

    // Labelled knobs as the detection column uses them.
    {
        At place(30.0f, 70.0f);
        s.depth_knob =
            labelled_knob(ui, "Depth", s.depth, {0.0f, 20.0f}, 6.0f, " dB", 88.0f, kAccent);
        // labelled_knob adds the drag field last, so the last item rectangle bounds the Depth
        // value field rather than the knob.
        s.field_min = ImGui::GetItemRectMin();
        s.field_max = ImGui::GetItemRectMax();
    }
    {
        At place(160.0f, 70.0f);
        labelled_knob(ui, "Sharpness", s.sharpness, {0.0f, 100.0f}, 50.0f, " %", 58.0f, kAccent);
    }
    {
        At place(260.0f, 70.0f);
        labelled_knob(ui, "Threshold", s.threshold, {0.0f, 18.0f}, 6.0f, " dB", 58.0f, kAccent);
    }
    {
        At place(360.0f, 70.0f);
        // At 120 px this knob's caption uses the 14 pt size.
        labelled_knob(ui, "Gr\u00F6\u00DFe", s.wide, {0.0f, 1.0f}, 0.5f, "", 120.0f, kCyan);
    }

    // Bare knobs: a ratio-style knob with its caption, one at the minimum (no value arc), one
    // beyond its range, one with keyboard focus (ring).
    {
        At place(530.0f, 70.0f);
        s.ratio_knob = knob(ui, s.ratio, {0.0f, 1.0f}, 0.25f, 72.0f, kGreen);
        knob_caption(ui, "ratio", 72.0f);
    }
    {
        At place(630.0f, 70.0f);
        // The value sits at the range minimum, so the fraction is 0 and no value arc is drawn.
        knob(ui, s.at_min, {0.0f, 10.0f}, 0.0f, 58.0f, kAccent);
        knob_caption(ui, "at min", 58.0f);
    }
    {
        At place(720.0f, 70.0f);
        // Its starting value of 30 (from GalleryState) lies past the 0..10 range.
        knob(ui, s.beyond, {0.0f, 10.0f}, 0.0f, 58.0f, kAccent);
        knob_caption(ui, "beyond max", 58.0f);
    }
    {
        At place(810.0f, 70.0f);
        s.focus_knob = knob(ui, s.focused, {0.0f, 100.0f}, 50.0f, 58.0f, kCyan);
        knob_caption(ui, "focused", 58.0f);
        // `frames` is 0 on the first call and 1 on the second. Focus is therefore requested once,
        // on the second frame, with the id from that frame's knob response.
        if (s.frames == 1) ui.request_focus(s.focus_knob.id);
    }

    // Meter chips in one row, as the meter row lays them out.
    {
        At place(30.0f, 300.0f);
        ui.horizontal([](Ui& row) {
            meter_chip(row, "IN", "-12.0 dBFS", kText);
            meter_chip(row, "OUT", "-14.5 dBFS", kText);
            meter_chip(row, "CUT", "3.2 dB", kAccent);
            meter_chip(row, "GUARD", "12 %", kGreen);
            meter_chip(row, "NOTE", "A4 +3", kCyan);
            caption(row, "42.7 ms latency  \u00B7  Stereo linked");
        });
    }

    // Bar meters from silence to full scale.
    {
        At place(30.0f, 380.0f);
        // The levels cover the meter's edge cases. −80 is below the floor and gives an empty bar
        // with the fixed text. −59.96 gives a sliver labelled "-60.0 dB". +3 clamps to a full bar.
        db_bar_meter(ui, "INPUT", -12.0f, kAccent, 260.0f);
        db_bar_meter(ui, "OUTPUT", -30.0f, kGreen, 260.0f);
        db_bar_meter(ui, "SILENCE", -80.0f, kCyan, 260.0f);
        db_bar_meter(ui, "ALMOST", -59.96f, kCyan, 260.0f);
        db_bar_meter(ui, "FULL", 3.0f, kAccent, 260.0f);
    }

    // Meshes: cards with a vertical gradient, a translucent one over them, and discs.
    ImDrawList* p = ui.painter();
    // The second rect fades from alpha 96 at its top to 0 at its bottom. It is drawn after the
    // first and overlaps it.
    fw::gui::paint_mesh(p, gradient_rect(ImVec2(470, 380), ImVec2(690, 520),
                                         Color32::rgb(35, 38, 43), Color32::rgb(25, 27, 31)));
    fw::gui::paint_mesh(p, gradient_rect(ImVec2(520, 420), ImVec2(740, 560),
                                         Color32::from_unmultiplied(255, 1, 96, 96),
                                         Color32::from_unmultiplied(255, 1, 96, 0)));
    // disc_colour forces alpha to 255. The transparent bottom colour of the second disc therefore
    // contributes only its colour channels, and the disc stays opaque.
    gradient_disc(p, ImVec2(820, 460), 50.0f, kAccent, Color32::rgb(28, 30, 34));
    gradient_disc(p, ImVec2(940, 460), 50.0f, Color32::rgb(78, 82, 90),
                  Color32::premultiplied(0, 0, 0, 0));
    {
        At place(470.0f, 570.0f);
        caption(ui, "gradient_rect, translucent gradient_rect, gradient_disc (two)");
    }

    // Captions and the glyphs that come from the fallback font.
    {
        At place(30.0f, 600.0f);
        caption(ui,
                "caption: Attack \u00B7 Release \u2014 \u25CF \u25CB \u2212 \u221E \u2022 \u2026");
        knob_caption(ui, "knob caption, size 58 \u00E9t\u00E9", 58.0f);
        knob_caption(ui, "knob caption, size 120 gr\u00F6\u00DFe", 120.0f);
        ui.label("Monospace 13: -12.0 dBFS \u2212\u221E", FontId{13.0f, fw::gui::kMonospace},
                 kText);
    }
    // The counter moves only after everything is drawn, so a reader that sees it advance knows a
    // whole frame has passed.
    ++s.frames;
}

}  // namespace

// Resetting here makes `frames` count draws since this build, which is what the focus request and
// pump's target rely on.
void build_gallery(fw::gui::Context& ctx, GalleryState& state) {
    apply_theme(ctx);
    state.frames = 0;
}

void draw_gallery(fw::gui::Context& ctx, GalleryState& state) {
    fw::gui::resizable_window(
        ctx, "gallery", fw::WindowSize{1040, 700}, *state.window,
        [&](Ui& ui, ImVec2 min, ImVec2 max) { contents(ui, min, max, state); });
}

}  // namespace ui::gallery
