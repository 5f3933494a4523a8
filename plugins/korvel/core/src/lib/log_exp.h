#pragma once

#include <cstddef>

// Base-10 logarithm and power of single-precision values.
namespace korvel {

// Evaluated in double precision, so the float result is the correctly rounded one in all but
// vanishingly rare cases (the C library's log10f is not); for the transient detector, whose
// clamp thresholds sit on exact values. x must be a positive normal float.
float log10_of(float x);

// Evaluated in single precision: within one unit in the last place (the logarithm) or two (the
// power) of the correctly rounded value, and cheap enough for the curves of every frame. x is a
// positive normal float, |y| at most 37; the array forms and their kernels (the AVX2 and AVX-512
// ones only where the processor has them; each returns how many leading values it wrote) give the
// scalar forms' values.
float log10_single(float x);
float exp10_single(float y);

void log10_single(const float* x, float* out, std::size_t n);
void exp10_single(const float* y, float* out, std::size_t n);

// max(10 log10_single(max(power, 1e-30)), -160): a power in dB, floored, for any power but
// NaN (which stays NaN); one pass for the three steps, the same values.
float level_db_single(float power);
void level_db_single(const float* power, float* out, std::size_t n);
std::size_t level_db_single_sse2(const float* power, float* out, std::size_t n);
std::size_t level_db_single_avx2(const float* power, float* out, std::size_t n);
std::size_t level_db_single_avx512(const float* power, float* out, std::size_t n);

std::size_t log10_single_sse2(const float* x, float* out, std::size_t n);
std::size_t exp10_single_sse2(const float* y, float* out, std::size_t n);
std::size_t log10_single_avx2(const float* x, float* out, std::size_t n);
std::size_t exp10_single_avx2(const float* y, float* out, std::size_t n);
std::size_t log10_single_avx512(const float* x, float* out, std::size_t n);
std::size_t exp10_single_avx512(const float* y, float* out, std::size_t n);

}  // namespace korvel
