/*
 * Flattens the settings into the fixed parameter order: ten main values in slots 0–9, then four
 * slots per focus point from 10 (enabled as 1 or 0, frequency, width, sensitivity), then tone
 * guard and ratio at 26 and 27.
 */
#include "korvel/ui/gesture_order.h"

namespace korvel {

ParamValues settings_to_param_values(const Settings& s) {
    ParamValues v{};
    v[0] = s.depth;
    v[1] = s.sharpness;
    v[2] = s.threshold;
    v[3] = s.attack;
    v[4] = s.release;
    v[5] = s.transient_guard;
    v[6] = s.low;
    v[7] = s.high;
    v[8] = s.mix;
    v[9] = s.output;
    for (std::size_t n = 0; n < s.focus.size(); ++n) {
        const Focus& f = s.focus[n];
        v[10 + 4 * n] = f.enabled ? 1.0f : 0.0f;
        v[11 + 4 * n] = f.frequency;
        v[12 + 4 * n] = f.width;
        v[13 + 4 * n] = f.sensitivity;
    }
    v[26] = s.tone_guard;
    v[27] = s.ratio;
    return v;
}

}  // namespace korvel
