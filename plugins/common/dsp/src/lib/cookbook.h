#pragma once

namespace dsp::cookbook {

// sin w and cos w of a design, in double precision from the clamped single-precision normalised
// frequency.
struct Terms {
    double s;
    double c;
};

Terms terms(float sample_rate, float frequency_hz);

struct Feedback {
    float a1;
    float a2;
};

// At low frequencies 1 + a1 + a2 is of the order w², finer than a float's step near 1, so plain
// rounding can put a pole on or outside the unit circle. a1 absorbs the rounding of a2 and steps
// toward zero until a pair that is stable in double precision is stable as floats too.
Feedback round_feedback(double a1, double a2);

}  // namespace dsp::cookbook
