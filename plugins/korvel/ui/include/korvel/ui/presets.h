#pragma once

#include <array>
#include <string_view>

#include "korvel/settings.h"

namespace korvel {

struct Preset {
    std::string_view name;
    // Focus points at their defaults and bypass off, as every preset has them.
    Settings settings;
};

inline constexpr std::size_t kPresetCount = 5;

// The five presets of the header's list, in list order; the first equals the defaults.
const std::array<Preset, kPresetCount>& presets();

// Every field by float equality (NaN equals nothing), the Focus points, knee and bypass.
bool settings_equal(const Settings& a, const Settings& b);
// Two runs of Focus points of the same length, point by point.
bool focus_points_equal(const Focus* a, const Focus* b, std::size_t count);

}  // namespace korvel
