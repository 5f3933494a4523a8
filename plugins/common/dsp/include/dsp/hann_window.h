#pragma once

#include <cstddef>
#include <vector>

namespace dsp {

// Periodic Hann window of n points: w[0] = 0, and the point after the last would be 0 again.
std::vector<float> hann_window(std::size_t n);

}  // namespace dsp
