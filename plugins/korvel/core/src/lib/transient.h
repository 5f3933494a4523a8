#pragma once

#include <algorithm>

#include "log_exp.h"

namespace korvel {

// The transient detector's reading of one sample from its fast and slow envelopes: 0 up to 3 dB
// of fast over slow, 1 from 12 dB, linear in dB between. The logarithm only matters between 3
// and 12 dB; well outside that band the clamp decides (a ratio below 1.99 is under 2.99 dB, one
// above 15.9 over 12.01 dB).
inline float transient_reading(float envelope_fast, float envelope_slow) {
    const float ratio = (envelope_fast + 1e-20f) / (envelope_slow + 1e-20f);
    float v = ratio < 1.99f ? 0.0f : 1.0f;
    if (ratio >= 1.99f && ratio <= 15.9f) {
        const float r = 10.0f * log10_of(ratio);
        v = std::clamp((r - 3.0f) / 9.0f, 0.0f, 1.0f);
    }
    return v;
}

}  // namespace korvel
