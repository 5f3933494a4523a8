#pragma once

#include "framework/gui/color.h"
#include "framework/gui/context.h"

namespace ui {

using fw::gui::Color32;

inline constexpr Color32 kAccent = Color32::rgb(255, 1, 96);
inline constexpr Color32 kText = Color32::rgb(232, 233, 236);
inline constexpr Color32 kPanelFill = Color32::rgb(14, 15, 17);
inline constexpr Color32 kWindowFill = Color32::rgb(25, 27, 31);
inline constexpr Color32 kOutline = Color32::rgb(44, 47, 53);
inline constexpr Color32 kFaintBg = Color32::rgb(25, 27, 31);
inline constexpr Color32 kExtremeBg = Color32::rgb(9, 10, 11);
inline constexpr Color32 kSelectionFill = Color32::rgb(110, 6, 46);
inline constexpr Color32 kInactiveFill = Color32::rgb(35, 38, 43);
inline constexpr Color32 kHoveredFill = Color32::rgb(45, 48, 54);
inline constexpr Color32 kHoveredOutline = Color32::rgb(78, 82, 90);
inline constexpr Color32 kActiveFill = Color32::rgb(58, 18, 34);
inline constexpr Color32 kWarning = Color32::rgb(255, 143, 0);
inline constexpr Color32 kError = Color32::rgb(255, 0, 0);

inline constexpr float kBodySize = 16.0f;
// The family of the header title.
inline constexpr std::string_view kMedium = "medium";

// The embedded fonts in the toolkit's font set, families and sizes as the editor uses them.
fw::gui::FontSet theme_font_set();

// The widget states of the dark theme: fills, outlines, text and the growth on hover.
fw::gui::WidgetVisuals theme_visuals();

// Installs the fonts and the dark theme in the context; between frames only.
void apply_theme(fw::gui::Context& ctx);

}  // namespace ui
