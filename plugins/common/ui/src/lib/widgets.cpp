/*
 * Builds the library's composite widgets on fw::gui::Ui: grey captions, a knob stacked with its
 * caption and a numeric drag field, meter chips, and a horizontal dB bar meter. The bar maps
 * −60..0 dB onto 0..1 of its width. At or below −60 dB it shows a fixed minus-infinity text
 * instead of a number. The helpers db_bar_text and db_bar_fraction are pure, so tests can check
 * them without a frame.
 */
#include "ui/widgets.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "ui/theme.h"

namespace ui {

using fw::gui::FontId;

// Knobs wider than 100 px get 14 pt captions. A 120 px knob gets 14; 88 px, and exactly 100 px,
// get 12.
float knob_caption_size(float knob_size) {
    return knob_size > 100.0f ? 14.0f : 12.0f;
}

void caption(fw::gui::Ui& ui, std::string_view text) {
    ui.label(text, FontId{kCaptionSize, fw::gui::kProportional}, kCaptionGrey);
}

void knob_caption(fw::gui::Ui& ui, std::string_view text, float knob_size) {
    ui.label(fw::gui::to_upper(text), FontId{knob_caption_size(knob_size), fw::gui::kProportional},
             kCaptionGrey);
}

// The widgets stack as knob, caption, drag field. Knob and field both edit the same float, so
// either one can change it. Only the knob's response is returned, so ImGui's last item afterwards
// is the drag field; the gallery relies on this.
fw::gui::Response labelled_knob(fw::gui::Ui& ui, std::string_view caption_text, float& value,
                                Range range, float default_value, std::string_view suffix,
                                float size, Color32 colour) {
    const fw::gui::Response r = knob(ui, value, range, default_value, size, colour);
    knob_caption(ui, caption_text, size);
    ui.drag_float(value, fw::gui::DragField{range.min, range.max, 0.1f, suffix});
    return r;
}

void meter_chip(fw::gui::Ui& ui, std::string_view caption_text, std::string value_text,
                Color32 colour) {
    // The two labels stack vertically. The 10 px space after them separates chips placed in a
    // horizontal row.
    ui.label(caption_text, FontId{kCaptionSize, fw::gui::kProportional}, kCaptionGrey);
    ui.label(value_text, FontId{13.0f, fw::gui::kMonospace}, colour);
    ui.add_space(10.0f);
}

std::string db_bar_text(float level_db) {
    // Anything at or below −60 dB shows the fixed text. Values just above still print with one
    // decimal: −59.96 shows "-60.0 dB".
    if (level_db <= -60.0f) return "\u2212\u221E";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f dB", static_cast<double>(level_db));
    return text;
}

float db_bar_fraction(float level_db) {
    // Example: −12 dB gives 0.8. −80 dB gives a negative value and clamps to 0; +3 dB gives 1.05
    // and clamps to 1. `!(f > 0)` also maps NaN to 0.
    const float f = (level_db + 60.0f) / 60.0f;
    if (!(f > 0.0f)) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

void db_bar_meter(fw::gui::Ui& ui, std::string_view label, float level_db, Color32 colour,
                  float bar_width) {
    using namespace fw::gui;
    ui.horizontal([&](Ui& row) {
        // The fixed 70×16 cell keeps the bars of stacked meters aligned, whatever the label
        // length.
        const Response cell = row.allocate_exact_size(ImVec2(70.0f, 16.0f), kSenseHover);
        row.text(ImVec2(cell.min.x, cell.centre().y), Anchor{Align::kMin, Align::kCenter}, label,
                 FontId{kCaptionSize, kProportional}, kCaptionGrey);
        const Response bar = row.allocate_exact_size(ImVec2(bar_width, 10.0f), kSenseHover);
        ImDrawList* p = row.painter();
        p->AddRectFilled(bar.min, bar.max, kExtremeBg.straight(), 1.0f);
        // Example: −59.96 dB on a 260 px bar gives a fill about 0.17 px wide. That is still past
        // bar.min.x, so it is drawn.
        const float right = bar.min.x + bar_width * db_bar_fraction(level_db);
        if (right > bar.min.x)
            p->AddRectFilled(bar.min, ImVec2(right, bar.max.y), colour.straight(), 1.0f);
        // The outline is inset by half a pixel so the 1 px stroke falls on pixel centres inside
        // the bar.
        p->AddRect(ImVec2(bar.min.x + 0.5f, bar.min.y + 0.5f),
                   ImVec2(bar.max.x - 0.5f, bar.max.y - 0.5f), kOutline.straight(), 1.0f, 0, 1.0f);
        row.label(db_bar_text(level_db), FontId{12.0f, kMonospace}, kText);
    });
}

}  // namespace ui
