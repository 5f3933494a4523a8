#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"

namespace korvel {

// An input sample as the engine takes it: non-finite values as 0, the rest clamped to ±64 and
// flushed to 0 below 1e-20.
inline float clean_input(float x) {
    if (!dsp::is_finite_bits(x)) return 0.0f;
    x = std::clamp(x, -64.0f, 64.0f);
    return std::fabs(x) < 1e-20f ? 0.0f : x;
}

}  // namespace korvel
