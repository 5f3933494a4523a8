/*
 * Builds half-band low-pass kernels: a sinc with its cutoff at a quarter of the sample rate,
 * shaped by a Kaiser window with beta 9 whose I0 is summed as a power series.
 */
#include "dsp/kaiser.h"

#include <algorithm>
#include <cmath>

namespace dsp {

// Returns 1 plus 49 terms of Σ ((x/2)²)^k / (k!)², building each term from the last by multiplying
// by y/k². The sum is kept in double before it is rounded.
float bessel_i0(float x) {
    const double half = static_cast<double>(x) * 0.5;
    const double y = half * half;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= y / static_cast<double>(k * k);
        sum += term;
    }
    return static_cast<float>(sum);
}

std::vector<float> kaiser_halfband(std::size_t c, float norm) {
    std::vector<float> h(2 * c + 1);
    const float centre = static_cast<float>(c);
    for (std::size_t i = 0; i < h.size(); ++i) {
        const float t = static_cast<float>(i) - centre;
        // sin(πt/2)/(πt), with its limit 0.5 taken at the centre tap.
        const float s = t == 0.0f ? 0.5f : std::sin(t * 1.5707964f) / (t * 3.1415927f);
        const float r = t == 0.0f ? 0.0f : t / centre;  // c = 0: one tap, not 0 / 0
        const float v = bessel_i0(9.0f * std::sqrt(std::max(1.0f - r * r, 0.0f)));
        h[i] = v * s / norm;
    }
    return h;
}

}  // namespace dsp
