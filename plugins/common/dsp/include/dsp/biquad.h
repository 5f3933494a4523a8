#pragma once

namespace dsp {

// One second-order section in transposed direct form II; coefficients are divided by a0.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    float process(float x) {
        const float y = b0 * x + z1;
        z1 = (b1 * x - a1 * y) + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clear() {
        z1 = 0.0f;
        z2 = 0.0f;
    }
};

// Audio-EQ-cookbook designs. The normalised frequency is clamped to [1e-5, 0.49]; q is taken as
// it comes. Each design is computed in double precision and rounded so that a stable design
// keeps its poles inside the unit circle and its intended gain at DC.
Biquad biquad_lowpass(float sample_rate, float cutoff_hz, float q);
Biquad biquad_highpass(float sample_rate, float cutoff_hz, float q);
Biquad biquad_peaking(float sample_rate, float frequency_hz, float q, float gain_db);

}  // namespace dsp
