#pragma once

#include <cstddef>

// Base-10 logarithm and power of single-precision values, evaluated in double precision so that
// the float result is the correctly rounded one in all but vanishingly rare cases (the C
// library's log10f and powf are not correctly rounded either), and fast enough to run over
// every display point and FFT bin of every frame. The array forms give the same values as the
// scalar ones.
namespace korvel {

// x must be a positive normal float (the engine floors every argument first).
float log10_of(float x);
// |y| at most 37.
float exp10_of(float y);

void log10_of(const float* x, float* out, std::size_t n);
void exp10_of(const float* y, float* out, std::size_t n);

// The array forms' kernels for each instruction set (the AVX2 ones only where the processor has
// it); each returns how many leading values it wrote, the rest being left to the scalar form.
std::size_t log10_sse2(const float* x, float* out, std::size_t n);
std::size_t exp10_sse2(const float* y, float* out, std::size_t n);
std::size_t log10_avx2(const float* x, float* out, std::size_t n);
std::size_t exp10_avx2(const float* y, float* out, std::size_t n);

// The same functions evaluated in single precision: within one unit in the last place of the
// correctly rounded value, and several times cheaper, for the curves of every frame. Same
// domains as above; the array forms and their kernels give the scalar forms' values.
float log10_single(float x);
float exp10_single(float y);

void log10_single(const float* x, float* out, std::size_t n);
void exp10_single(const float* y, float* out, std::size_t n);

std::size_t log10_single_sse2(const float* x, float* out, std::size_t n);
std::size_t exp10_single_sse2(const float* y, float* out, std::size_t n);
std::size_t log10_single_avx2(const float* x, float* out, std::size_t n);
std::size_t exp10_single_avx2(const float* y, float* out, std::size_t n);

}  // namespace korvel
