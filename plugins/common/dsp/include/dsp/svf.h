#pragma once

namespace dsp {

// Coefficients of the trapezoidal (TPT) state-variable filter: a1..a3 drive the two integrators,
// m0, m1 and m2 weight the input, the band-pass and the low-pass outputs. No state.
struct SvfCoefficients {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float m0 = 0.0f;
    float m1 = 0.0f;
    float m2 = 0.0f;
};

// The normalised frequency is clamped to [1e-6, 0.49] and q raised to at least 0.001.
SvfCoefficients svf_high_shelf(float sample_rate, float frequency_hz, float q, float gain_db);
SvfCoefficients svf_bell(float sample_rate, float frequency_hz, float q, float gain_db);
SvfCoefficients svf_allpass(float sample_rate, float frequency_hz, float q);
SvfCoefficients svf_lowpass(float sample_rate, float frequency_hz, float q);
SvfCoefficients svf_highpass(float sample_rate, float frequency_hz, float q);

}  // namespace dsp
