#pragma once

namespace korvel {

// The larger value, keeping old_value when the candidate is NaN. Unlike std::fmax this inlines to
// a compare and a select; the engine's running maxima never hold NaN themselves.
inline float keep_max(float old_value, float candidate) {
    return candidate > old_value ? candidate : old_value;
}

}  // namespace korvel
