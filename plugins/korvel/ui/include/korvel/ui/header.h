#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/gui/ui.h"
#include "korvel/settings.h"

namespace korvel {

using Slots = std::array<Settings, 2>;

// A/B: the live values belong to the current slot. Selecting the other slot stores them in the
// one being left and loads the other; selecting the current one does nothing.
void select_slot(std::uint64_t target, Settings& working, Slots& slots,
                 std::uint64_t& current_slot);
// Stores the live values in the current slot, then makes B a copy of A; on B the live values
// follow A.
void copy_a_to_b(Settings& working, Slots& slots, std::uint64_t current_slot);
// The preset's controls and knee, Focus points at their defaults, bypass and DELTA off.
void apply_preset(std::size_t index, Settings& working, bool& delta_listen,
                  std::uint64_t& last_preset);
// The first preset the live values equal, or "Custom".
std::string_view preset_box_text(const Settings& working);

// The top row: accent bar, title and subtitle, then the switches, A/B and presets from the
// right edge.
void draw_header(fw::gui::Ui& row, Settings& working, bool& delta_listen,
                 std::uint64_t& last_preset, Slots& slots, std::uint64_t& current_slot);
void draw_header_controls(fw::gui::Ui& ui, ImVec2 min, ImVec2 max, Settings& working,
                          bool& delta_listen, std::uint64_t& last_preset, Slots& slots,
                          std::uint64_t& current_slot);
// The rows of the open preset list.
void preset_menu(bool& delta_listen, std::uint64_t& last_preset, Settings& working);

}  // namespace korvel
