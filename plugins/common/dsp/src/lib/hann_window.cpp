/*
 * Builds an n-point periodic Hann window, 0.5 - 0.5·cos(2πi/n): it divides by n, not n - 1, so
 * w[0] is 0.
 */
#include "dsp/hann_window.h"

#include <cmath>

namespace dsp {

std::vector<float> hann_window(std::size_t n) {
    std::vector<float> w(n);
    const float length = static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5f - std::cos(static_cast<float>(i) * 6.2831855f / length) * 0.5f;
    }
    return w;
}

}  // namespace dsp
