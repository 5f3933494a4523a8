/*
 * Computes the YIN difference d[tau] for lags 1..last. It uses SSE2 or AVX2 kernels, chosen at run
 * time by cpu_has_avx2, and finishes with a scalar tail. Each kernel broadcasts x[j] and subtracts
 * consecutive x[j + tau], so every vector lane holds one lag's sum. Each sum is added in
 * increasing j, as in lag_difference.
 */
#include "yin_difference.h"

#include <immintrin.h>

#include "dsp/cpu_features.h"

namespace dsp {

namespace {

float lag_difference(const float* x, std::size_t window, std::size_t tau) {
    float d = 0.0f;
    for (std::size_t j = 0; j < window; ++j) {
        const float diff = x[j] - x[j + tau];
        d += diff * diff;
    }
    return d;
}

}  // namespace

// Sixteen lags a pass in four independent sums, then four, then one at a time.
void yin_differences_sse2(const float* x, std::size_t window, std::size_t last, float* d) {
    std::size_t tau = 1;
    // Lags tau..tau+15 must all be at most last. For example, with last = 40 this loop runs tau =
    // 1 and 17, the four-lag loop does 33 and 37, and the scalar loop has nothing left.
    for (; tau + 16 <= last + 1; tau += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        __m128 a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        // Four accumulators share each broadcast of x[j], so one walk over x serves sixteen lags.
        for (std::size_t j = 0; j < window; ++j) {
            const __m128 xj = _mm_set1_ps(x[j]);
            const float* y = x + j + tau;
            // The highest load reaches x[window - 1 + last], inside the window + last samples the
            // caller supplies.
            const __m128 d0 = _mm_sub_ps(xj, _mm_loadu_ps(y));
            const __m128 d1 = _mm_sub_ps(xj, _mm_loadu_ps(y + 4));
            const __m128 d2 = _mm_sub_ps(xj, _mm_loadu_ps(y + 8));
            const __m128 d3 = _mm_sub_ps(xj, _mm_loadu_ps(y + 12));
            a0 = _mm_add_ps(a0, _mm_mul_ps(d0, d0));
            a1 = _mm_add_ps(a1, _mm_mul_ps(d1, d1));
            a2 = _mm_add_ps(a2, _mm_mul_ps(d2, d2));
            a3 = _mm_add_ps(a3, _mm_mul_ps(d3, d3));
        }
        _mm_storeu_ps(d + tau, a0);
        _mm_storeu_ps(d + tau + 4, a1);
        _mm_storeu_ps(d + tau + 8, a2);
        _mm_storeu_ps(d + tau + 12, a3);
    }
    for (; tau + 4 <= last + 1; tau += 4) {
        __m128 a = _mm_setzero_ps();
        for (std::size_t j = 0; j < window; ++j) {
            const __m128 diff = _mm_sub_ps(_mm_set1_ps(x[j]), _mm_loadu_ps(x + j + tau));
            a = _mm_add_ps(a, _mm_mul_ps(diff, diff));
        }
        _mm_storeu_ps(d + tau, a);
    }
    // Lags left after the vector loops, fewer than four, use the scalar loop.
    for (; tau <= last; ++tau) d[tau] = lag_difference(x, window, tau);
}

// The same with eight lags a vector: thirty-two a pass, then eight, then one at a time.
__attribute__((target("avx2"))) void yin_differences_avx2(const float* x, std::size_t window,
                                                          std::size_t last, float* d) {
    std::size_t tau = 1;
    // For example, with last = 40 this loop runs only tau = 1, the eight-lag loop does 33, and no
    // lag is left for the scalar loop.
    for (; tau + 32 <= last + 1; tau += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        for (std::size_t j = 0; j < window; ++j) {
            const __m256 xj = _mm256_set1_ps(x[j]);
            const float* y = x + j + tau;
            const __m256 d0 = _mm256_sub_ps(xj, _mm256_loadu_ps(y));
            const __m256 d1 = _mm256_sub_ps(xj, _mm256_loadu_ps(y + 8));
            const __m256 d2 = _mm256_sub_ps(xj, _mm256_loadu_ps(y + 16));
            const __m256 d3 = _mm256_sub_ps(xj, _mm256_loadu_ps(y + 24));
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(d0, d0));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(d1, d1));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(d2, d2));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(d3, d3));
        }
        _mm256_storeu_ps(d + tau, a0);
        _mm256_storeu_ps(d + tau + 8, a1);
        _mm256_storeu_ps(d + tau + 16, a2);
        _mm256_storeu_ps(d + tau + 24, a3);
    }
    for (; tau + 8 <= last + 1; tau += 8) {
        __m256 a = _mm256_setzero_ps();
        for (std::size_t j = 0; j < window; ++j) {
            // One vector of eight lags per pass, with the same per-lane order of additions.
            const __m256 diff = _mm256_sub_ps(_mm256_set1_ps(x[j]), _mm256_loadu_ps(x + j + tau));
            a = _mm256_add_ps(a, _mm256_mul_ps(diff, diff));
        }
        _mm256_storeu_ps(d + tau, a);
    }
    // Fewer than eight lags remain here.
    for (; tau <= last; ++tau) d[tau] = lag_difference(x, window, tau);
}

void yin_differences(const float* x, std::size_t window, std::size_t last, float* d) {
    // SSE2 is part of the x86-64 baseline, so only AVX2 needs the run-time check.
    if (cpu_has_avx2()) {
        yin_differences_avx2(x, window, last, d);
    } else {
        yin_differences_sse2(x, window, last, d);
    }
}

}  // namespace dsp
