/*
 * Checks each Settings control against fixed inclusive ranges and reports one error kind. It also
 * sums the enabled focus points into a dB curve over log-frequency.
 */
#include "korvel/settings.h"

#include <cmath>

#include "dsp/numeric.h"

namespace korvel {

namespace {

bool in_range(float v, float lo, float hi) {
    return dsp::is_finite_bits(v) && v >= lo && v <= hi;
}

bool within(float v, float limit) {
    return dsp::is_finite_bits(v) && std::fabs(v) <= limit;
}

}  // namespace

dsp::Status Settings::validate() const {
    const bool scalars_ok = in_range(depth, 0.0f, 20.0f) && in_range(sharpness, 0.0f, 100.0f) &&
                            in_range(threshold, 0.0f, 18.0f) && in_range(ratio, 1.0f, 20.0f) &&
                            in_range(attack, 1.0f, 200.0f) && in_range(release, 10.0f, 1000.0f) &&
                            in_range(transient_guard, 0.0f, 100.0f) &&
                            in_range(low, 20.0f, 20000.0f) && in_range(high, 20.0f, 20000.0f) &&
                            in_range(mix, 0.0f, 100.0f) && within(output, 12.0f) &&
                            in_range(tone_guard, 0.0f, 100.0f);
    // Scalars are checked first, so kLowNotBelowHigh is reported only when low and high are both
    // in range.
    if (!scalars_ok) return dsp::Error{kInvalidControl};
    if (low >= high) return dsp::Error{kLowNotBelowHigh};
    // Disabled focus points are validated too.
    for (const Focus& f : focus) {
        if (!in_range(f.frequency, 20.0f, 20000.0f) || !in_range(f.width, 0.05f, 2.0f) ||
            !within(f.sensitivity, 18.0f)) {
            return dsp::Error{kInvalidFocus};
        }
    }
    return {};
}

float focus_curve_db(float frequency_hz, const FocusPoints& points) {
    float sum = 0.0f;
    for (const Focus& p : points) {
        if (!p.enabled) continue;
        // The distance in octaves from the point, divided by its width.
        const float a = std::log2(frequency_hz / p.frequency) / p.width;
        // Worked values: at a = 0 the full sensitivity is added; at a = 0.5 the factor is
        // exp(-0.693), about 0.5.
        sum += std::exp(a * (a * -2.7725887f)) * p.sensitivity;
    }
    return sum;
}

}  // namespace korvel
