#pragma once

#include <string>
#include <string_view>

#include "framework/gui/color.h"
#include "framework/gui/ui.h"
#include "ui/knob.h"

namespace ui {

inline constexpr Color32 kCaptionGrey = Color32::rgb(140, 146, 156);
inline constexpr float kCaptionSize = 11.0f;

// 14 points above a knob size of 100, else 12.
float knob_caption_size(float knob_size);

// A grey 11-point label, text unchanged.
void caption(fw::gui::Ui& ui, std::string_view text);
// The upper-cased caption under a knob.
void knob_caption(fw::gui::Ui& ui, std::string_view text, float knob_size);

// A knob, its caption and a numeric field on the same value; returns the knob's response.
fw::gui::Response labelled_knob(fw::gui::Ui& ui, std::string_view caption_text, float& value,
                                Range range, float default_value, std::string_view suffix,
                                float size, Color32 colour);

// Caption, a coloured monospace value and 10 points of space.
void meter_chip(fw::gui::Ui& ui, std::string_view caption_text, std::string value_text,
                Color32 colour);

// The level text of the bar meter: "−∞" at -60 dB and below, else one decimal and " dB".
std::string db_bar_text(float level_db);
// The filled share of the bar, 0 at -60 dB, 1 at 0 dB.
float db_bar_fraction(float level_db);
// Label cell, bar and level in one row.
void db_bar_meter(fw::gui::Ui& ui, std::string_view label, float level_db, Color32 colour,
                  float bar_width);

}  // namespace ui
