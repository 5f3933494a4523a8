#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dsp {

struct PitchEstimate {
    bool found = false;
    float frequency_hz = 0.0f;
    float clarity = 0.0f;  // 0 to 1
};

// YIN fundamental-frequency detector with preallocated scratch: detect() never allocates.
struct YinDetector {
    std::vector<float> cmnd;  // max lag + 2 entries
    float absolute_threshold = 0.15f;

    explicit YinDetector(std::size_t max_lag);

    PitchEstimate detect(std::span<const float> samples, float sample_rate, float min_hz,
                         float max_hz);
};

}  // namespace dsp
