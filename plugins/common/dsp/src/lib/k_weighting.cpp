/*
 * Designs the two stages of K-weighting for one sample rate, in double precision: a high shelf and
 * a second-order high-pass. Both use the bilinear transform with the corner prewarped as tan(P /
 * rate), where P is π times the corner in Hz.
 */
#include "dsp/k_weighting.h"

#include <cmath>

namespace dsp {

KWeighting k_weighting(float sample_rate) {
    constexpr double P1 = 5284.078578647628;  // pi x 1681.974450955533 Hz
    constexpr double Q1 = 0.7071752369554196;
    constexpr double VH = 1.5848647011308556;
    constexpr double VB = 1.2587209302325617;
    constexpr double P2 = 119.8061151453059;  // pi x 38.13547087602444 Hz
    constexpr double Q2 = 0.5003270373238773;
    const double rate = static_cast<double>(sample_rate);

    KWeighting k;
    const double t = std::tan(P1 / rate);
    // a0 divides every shelf term, so the stored leading denominator coefficient is 1; the
    // high-pass divides only its feedback terms.
    const double a0 = 1.0 + t / Q1 + t * t;
    k.shelf.b0 = (VH + VB * t / Q1 + t * t) / a0;
    k.shelf.b1 = 2.0 * (t * t - VH) / a0;
    k.shelf.b2 = (VH - VB * t / Q1 + t * t) / a0;
    k.shelf.a1 = 2.0 * (t * t - 1.0) / a0;
    k.shelf.a2 = (1.0 - t / Q1 + t * t) / a0;

    // The same prewarp for the high-pass corner, e.g. about tan(0.0025) at 48 kHz.
    const double u = std::tan(P2 / rate);
    const double a0_high = 1.0 + u / Q2 + u * u;
    k.high_pass.a1 = 2.0 * (u * u - 1.0) / a0_high;
    k.high_pass.a2 = (1.0 - u / Q2 + u * u) / a0_high;
    // The standard leaves the high-pass numerator unnormalised.
    k.high_pass.b0 = 1.0;
    k.high_pass.b1 = -2.0;
    k.high_pass.b2 = 1.0;
    return k;
}

}  // namespace dsp
