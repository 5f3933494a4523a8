/*
 * Turns a level in dB into a cut in dB, using a quadratic knee, a ratio slope and a cap at depth.
 */
#include "korvel/static_cut.h"

#include <algorithm>

namespace korvel {

float knee_width_db(Knee knee) {
    return knee == Knee::Hard ? 1.0f : 6.0f;
}

float ratio_slope(float ratio) {
    // At 20 the formula would give 1.425; the top setting means infinity.
    return ratio < 20.0f ? 1.5f * (1.0f - 1.0f / ratio) : 1.5f;
}

float static_cut_db(float y, Knee knee, float ratio, float depth) {
    const float k = knee_width_db(knee);
    float part;
    if (y <= -k / 2.0f) {
        part = 0.0f;
    } else if (y >= k / 2.0f) {
        part = y;
    } else {
        // The curve meets both ends: a Hard knee (k = 1) at y = 0 gives t = 0.5 and part = 0.125.
        const float t = y + k / 2.0f;
        part = t * t / (2.0f * k);
    }
    return std::min(ratio_slope(ratio) * part, depth);
}

}  // namespace korvel
