#pragma once

#include <cstddef>

namespace dsp {

// d[tau] = sum over j < window of (x[j] - x[j + tau])^2, added in increasing j, for tau = 1 to
// last. Several lags go through one pass over x with each lag's own additions in the same order,
// so every kernel gives the same values as the plain per-lag loop. x holds at least
// window + last samples; d at least last + 1 entries (d[0] is left alone).
void yin_differences(const float* x, std::size_t window, std::size_t last, float* d);
void yin_differences_sse2(const float* x, std::size_t window, std::size_t last, float* d);
void yin_differences_avx2(const float* x, std::size_t window, std::size_t last, float* d);

}  // namespace dsp
