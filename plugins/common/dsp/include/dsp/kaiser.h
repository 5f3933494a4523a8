#pragma once

#include <cstddef>
#include <vector>

namespace dsp {

// Modified Bessel function of the first kind, order 0, from fifty terms of its power series
// (accurate to single precision up to x of about 30).
float bessel_i0(float x);

// Kaiser-windowed (beta 9) half-band sinc of 2c + 1 taps, centre tap 0.5 / norm before any
// gain scaling.
std::vector<float> kaiser_halfband(std::size_t c, float norm);

}  // namespace dsp
