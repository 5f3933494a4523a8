#pragma once

#include "dsp/biquad.h"

namespace dsp {

// Fourth-order Linkwitz-Riley crossover: two identical Butterworth low-pass sections and two
// identical high-pass sections at one frequency.
struct Crossover {
    Biquad low1;
    Biquad low2;
    Biquad high1;
    Biquad high2;

    static Crossover create(float sample_rate, float frequency_hz);

    // Redesigns the four sections; their states carry on.
    void set_frequency(float sample_rate, float frequency_hz);
    void reset();
};

}  // namespace dsp
