/*
 * Designs the cookbook low-pass, high-pass and peaking sections. terms gives the sine and cosine
 * of the clamped angular frequency in double. Each design works out a1 and a2 in double, and
 * round_feedback rounds them to floats so that a stable pair stays stable. The feed-forward terms
 * then come from the rounded feedback, or from exact float doubling, so that the gain at DC stays
 * as designed (and at Nyquist too, for the peak).
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>

#include "cookbook.h"

namespace dsp {

namespace cookbook {

// The clamp keeps w inside (0, pi): for example, 30000 Hz at 48000 Hz gives 0.625, which is
// clamped to 0.49. The constant is 2 pi rounded to float.
Terms terms(float sample_rate, float frequency_hz) {
    const float n = std::clamp(frequency_hz / sample_rate, 1e-5f, 0.49f);
    const double w = static_cast<double>(n) * static_cast<double>(6.2831855f);
    return {std::sin(w), std::cos(w)};
}

Feedback round_feedback(double a1, double a2) {
    // A pair outside the stability triangle (|a2| < 1, |a1| < 1 + a2) comes back only rounded,
    // with no adjustment.
    const bool stable = std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
    if (!stable) return {static_cast<float>(a1), static_cast<float>(a2)};
    float f2 = static_cast<float>(a2);
    // Keeps a2 strictly inside (-1, 1), so the product of the poles stays below 1 in magnitude.
    f2 = std::clamp(f2, std::nextafter(-1.0f, 0.0f), std::nextafter(1.0f, 0.0f));
    // Folds the rounding error of a2 into a1 before a1 is rounded, so that f1 + f2, and with it 1
    // + a1 + a2, stays close to the double value.
    float f1 = static_cast<float>(a1 + (a2 - static_cast<double>(f2)));
    const auto inside = [&] {
        const double low = 1.0 + static_cast<double>(f1) + static_cast<double>(f2);
        const double high = 1.0 - static_cast<double>(f1) + static_cast<double>(f2);
        return low > 0.0 && high > 0.0;
    };
    while (!inside()) f1 = std::nextafter(f1, 0.0f);
    return {f1, f2};
}

}  // namespace cookbook

Biquad biquad_lowpass(float sample_rate, float cutoff_hz, float q) {
    const cookbook::Terms t = cookbook::terms(sample_rate, cutoff_hz);
    const double alpha = t.s / (static_cast<double>(q) + static_cast<double>(q));
    const double a0 = 1.0 + alpha;
    const cookbook::Feedback fb = cookbook::round_feedback(-2.0 * t.c / a0, (1.0 - alpha) / a0);
    // b0 + b1 + b2 = 4 b0 = 2(1 - c) / a0 = 1 + a1 + a2: taken from the rounded feedback, the
    // gain at DC stays 1 where 1 - c is below a float's resolution.
    const double dc = 1.0 + static_cast<double>(fb.a1) + static_cast<double>(fb.a2);
    Biquad f;
    f.b0 = static_cast<float>(dc * 0.25);
    f.b1 = f.b0 * 2.0f;
    f.b2 = f.b0;
    f.a1 = fb.a1;
    f.a2 = fb.a2;
    return f;
}

Biquad biquad_highpass(float sample_rate, float cutoff_hz, float q) {
    const cookbook::Terms t = cookbook::terms(sample_rate, cutoff_hz);
    const double alpha = t.s / (static_cast<double>(q) + static_cast<double>(q));
    const double a0 = 1.0 + alpha;
    const cookbook::Feedback fb = cookbook::round_feedback(-2.0 * t.c / a0, (1.0 - alpha) / a0);
    Biquad f;
    f.b0 = static_cast<float>((1.0 + t.c) * 0.5 / a0);
    f.b1 = f.b0 * -2.0f;  // exactly -(1 + c) / a0 rounded: the zero at DC stays exact
    f.b2 = f.b0;
    f.a1 = fb.a1;
    f.a2 = fb.a2;
    return f;
}

Biquad biquad_peaking(float sample_rate, float frequency_hz, float q, float gain_db) {
    const cookbook::Terms t = cookbook::terms(sample_rate, frequency_hz);
    const double alpha = t.s / (static_cast<double>(q) + static_cast<double>(q));
    // A is 10^(gain_db / 40), the square root of the linear gain: +6 dB gives about 1.41. It is
    // computed in float, then widened.
    const double a = static_cast<double>(std::pow(10.0f, gain_db / 40.0f));
    const double a0 = 1.0 + alpha / a;
    const cookbook::Feedback fb = cookbook::round_feedback(-2.0 * t.c / a0, (1.0 - alpha / a) / a0);
    Biquad f;
    f.b0 = static_cast<float>((1.0 + alpha * a) / a0);
    // In the peaking design b1 and a1 are both -2c / a0, so the rounded a1 serves as b1 as well.
    f.b1 = fb.a1;
    // b0 + b2 = 2 / a0 = 1 + a2 keeps the gain 1 at DC and at Nyquist for the rounded feedback.
    f.b2 = static_cast<float>((1.0 + static_cast<double>(fb.a2)) - static_cast<double>(f.b0));
    f.a1 = fb.a1;
    f.a2 = fb.a2;
    return f;
}

}  // namespace dsp
