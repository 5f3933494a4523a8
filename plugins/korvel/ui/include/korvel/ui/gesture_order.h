#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "korvel/settings.h"

namespace korvel {

inline constexpr std::size_t kGestureCount = 28;

// The parameter ids of the 28 float values the editor compares and sends, in sending order.
// Knee and bypass are not among them.
inline constexpr std::array<std::string_view, kGestureCount> GESTURE_ORDER = {
    "depth",     "sharpness",     "threshold",  "attack",        "release",   "transient-guard",
    "low",       "high",          "mix",        "output",        "enabled_1", "frequency_1",
    "width_1",   "sensitivity_1", "enabled_2",  "frequency_2",   "width_2",   "sensitivity_2",
    "enabled_3", "frequency_3",   "width_3",    "sensitivity_3", "enabled_4", "frequency_4",
    "width_4",   "sensitivity_4", "tone-guard", "ratio",
};

using ParamValues = std::array<float, kGestureCount>;

// The record's 28 values in GESTURE_ORDER; an enabled Focus point gives 1.0, else 0.0.
ParamValues settings_to_param_values(const Settings& s);

}  // namespace korvel
