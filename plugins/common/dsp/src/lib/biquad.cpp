#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>

namespace dsp {

Biquad biquad_lowpass(float sample_rate, float cutoff_hz, float q) {
    const float n = std::clamp(cutoff_hz / sample_rate, 1e-5f, 0.49f);
    const float w = n * 6.2831855f;
    const float s = std::sin(w);
    const float c = std::cos(w);
    const float alpha = s / (q + q);
    const float a0 = 1.0f + alpha;
    Biquad f;
    f.b0 = (1.0f - c) * 0.5f / a0;
    f.b1 = (1.0f - c) / a0;
    f.b2 = (1.0f - c) * 0.5f / a0;
    f.a1 = -2.0f * c / a0;
    f.a2 = (1.0f - alpha) / a0;
    return f;
}

}  // namespace dsp
