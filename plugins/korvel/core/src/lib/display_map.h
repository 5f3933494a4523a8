#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/snapshot.h"

namespace korvel {

// The FFT bins that feed one display point: the mean power of bins start..end-1, or, when
// end == start, the power of bins start and start + 1 interpolated with weight frac on the upper.
struct DisplayBin {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    float frac = 0.0f;
};

// An FFT bin's place between display points point and point + 1 (weight frac on the upper).
struct BinPlace {
    std::uint64_t point = 0;
    float frac = 0.0f;
};

using DisplayMap = std::array<DisplayBin, DISPLAY_BINS>;
using BridgeDistance = std::array<std::uint64_t, DISPLAY_BINS>;

DisplayMap build_display_map(float sample_rate, std::size_t fft_size);
// Entries for bins 0..fft_size/2.
std::vector<BinPlace> bin_to_display(float sample_rate, std::size_t fft_size);
// Per point the reach, in points, over which a peak there is joined to the next one.
BridgeDistance bridge_distance();
// Square-root periodic Hann window of n points.
std::vector<float> sqrt_hann_window(std::size_t n);

}  // namespace korvel
