#pragma once

#include "korvel/settings.h"

namespace korvel {

// Knee width in dB: 1 for Hard, 6 for Soft.
inline float knee_width_db(Knee knee) {
    return knee == Knee::Hard ? 1.0f : 6.0f;
}

// dB of cut per dB above the threshold; ratio 20 stands for infinity and gives 1.5, not the
// 1.425 of the formula.
inline float ratio_slope(float ratio) {
    return ratio < 20.0f ? 1.5f * (1.0f - 1.0f / ratio) : 1.5f;
}

// The static cut in dB for a bump y dB above the threshold: a quadratic knee around 0, then
// the ratio's slope, limited to depth. Inline: the engine evaluates it at every point per frame.
inline float static_cut_db(float y, Knee knee, float ratio, float depth) {
    const float k = knee_width_db(knee);
    float part;
    if (y <= -k / 2.0f) {
        part = 0.0f;
    } else if (y >= k / 2.0f) {
        part = y;
    } else {
        const float t = y + k / 2.0f;
        part = t * t / (2.0f * k);
    }
    const float cut = ratio_slope(ratio) * part;
    return depth < cut ? depth : cut;
}

}  // namespace korvel
