/*
 * Designs state-variable filter coefficients as a1..a3 and the output mix m0..m2. prewarp gives g
 * = tan(π f/rate) and damping gives k = 1/Q, then design turns g and k into the three a terms.
 * Each public function chooses g, k and the mix for its response.
 */
#include "dsp/svf.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

float prewarp(float sample_rate, float frequency_hz) {
    // The clamp keeps tan finite and positive: 0.49 stays below tan's pole at half the rate, and
    // 1e-6 keeps g above 0 for 0 Hz.
    const float n = std::clamp(frequency_hz / sample_rate, 1e-6f, 0.49f);
    return std::tan(n * 3.1415927f);
}

float damping(float q) {
    // Q is floored at 0.001, so k is at most 1000 and never divides by zero.
    return 1.0f / std::max(q, 0.001f);
}

float amplitude(float gain_db) {
    return std::pow(10.0f, gain_db / 40.0f);
}

SvfCoefficients design(float g, float k, float m0, float m1, float m2) {
    SvfCoefficients f;
    // a1 = 1/(1 + g(g + k)); a2 and a3 are g·a1 and g²·a1.
    f.a1 = 1.0f / ((k + g) * g + 1.0f);
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
    f.m0 = m0;
    f.m1 = m1;
    f.m2 = m2;
    return f;
}

}  // namespace

// The corner g is scaled by √A, and m0 = A² and m2 = 1 - A² sum to 1.
SvfCoefficients svf_high_shelf(float sample_rate, float frequency_hz, float q, float gain_db) {
    const float a = amplitude(gain_db);
    const float k = damping(q);
    return design(prewarp(sample_rate, frequency_hz) * std::sqrt(a), k, a * a, (1.0f - a) * k * a,
                  1.0f - a * a);
}

SvfCoefficients svf_bell(float sample_rate, float frequency_hz, float q, float gain_db) {
    const float a = amplitude(gain_db);
    // The bell's damping is 1/(Q·A), with the same Q floor as damping.
    const float k = 1.0f / (std::max(q, 0.001f) * a);
    return design(prewarp(sample_rate, frequency_hz), k, 1.0f, (a * a - 1.0f) * k, 0.0f);
}

SvfCoefficients svf_allpass(float sample_rate, float frequency_hz, float q) {
    const float k = damping(q);
    return design(prewarp(sample_rate, frequency_hz), k, 1.0f, -2.0f * k, 0.0f);
}

SvfCoefficients svf_lowpass(float sample_rate, float frequency_hz, float q) {
    return design(prewarp(sample_rate, frequency_hz), damping(q), 0.0f, 0.0f, 1.0f);
}

SvfCoefficients svf_highpass(float sample_rate, float frequency_hz, float q) {
    const float k = damping(q);
    return design(prewarp(sample_rate, frequency_hz), k, 1.0f, -k, -1.0f);
}

}  // namespace dsp
