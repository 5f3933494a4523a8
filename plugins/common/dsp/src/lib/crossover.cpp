/*
 * Builds a crossover from four biquad sections, two low-pass and two high-pass, all sharing one
 * Butterworth design at a single corner. create sets the frequency once, set_frequency may be
 * called again to retune, and reset clears the sections' state.
 */
#include "dsp/crossover.h"

namespace dsp {

namespace {

constexpr float BUTTERWORTH_Q = 0.70710677f;

// Copies only the five coefficients, so retuning leaves every other member of a section as it was.
void set_coefficients(Biquad& section, const Biquad& design) {
    section.b0 = design.b0;
    section.b1 = design.b1;
    section.b2 = design.b2;
    section.a1 = design.a1;
    section.a2 = design.a2;
}

}  // namespace

Crossover Crossover::create(float sample_rate, float frequency_hz) {
    Crossover x;
    x.set_frequency(sample_rate, frequency_hz);
    return x;
}

void Crossover::set_frequency(float sample_rate, float frequency_hz) {
    const Biquad low = biquad_lowpass(sample_rate, frequency_hz, BUTTERWORTH_Q);
    const Biquad high = biquad_highpass(sample_rate, frequency_hz, BUTTERWORTH_Q);
    set_coefficients(low1, low);
    set_coefficients(low2, low);
    set_coefficients(high1, high);
    set_coefficients(high2, high);
}

void Crossover::reset() {
    low1.clear();
    low2.clear();
    high1.clear();
    high2.clear();
}

}  // namespace dsp
