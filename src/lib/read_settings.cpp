/*
 * Builds the engine's Settings from the parameters field by field. Float values are copied as
 * read, a band is enabled from 0.5 up, knee index 1 is Hard, and a low limit at or above the high
 * one is moved below it. Example: low 500 with high 300 gives low 299, but with high at 20 the
 * floor of 20 leaves both equal.
 */
#include "korvel/read_settings.h"

#include <algorithm>

namespace korvel {

Settings read_settings(const KorvelParams& params) {
    Settings s;
    s.depth = params.depth.value();
    s.sharpness = params.sharpness.value();
    s.threshold = params.threshold.value();
    s.ratio = params.ratio.value();
    s.attack = params.attack.value();
    s.release = params.release.value();
    s.transient_guard = params.transient_guard.value();
    s.low = params.low.value();
    s.high = params.high.value();
    s.mix = params.mix.value();
    s.output = params.output.value();
    s.tone_guard = params.tone_guard.value();
    for (std::size_t i = 0; i < s.focus.size(); ++i) {
        const FocusParams& band = params.focus[i];
        s.focus[i].frequency = band.frequency.value();
        s.focus[i].width = band.width.value();
        s.focus[i].sensitivity = band.sensitivity.value();
        s.focus[i].enabled = band.enabled.value() >= 0.5f;  // NaN is off
    }
    s.knee = params.knee.index() == 1 ? Knee::Hard : Knee::Soft;
    s.bypass = params.bypass.value();
    // NaN compares false, so it is left for validation to refuse.
    if (s.low >= s.high) s.low = std::max(s.high - 1.0f, 20.0f);
    return s;
}

}  // namespace korvel
