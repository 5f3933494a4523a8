#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace dsp {

// A spectrum analyser's record: a periodic Hann window, the frame being gathered and 32 level
// slots in dB.
struct Analyser {
    // Windows never get shorter than this, nor longer than the cap, whatever the duration asked.
    static constexpr std::size_t MIN_WINDOW = 64;
    static constexpr std::size_t MAX_WINDOW = std::size_t{1} << 20;

    std::vector<float> window;
    std::vector<float> frame;  // input gathered for the next analysis, window-long
    std::size_t position = 0;  // samples gathered into frame
    std::array<float, 32> levels_db{};
    float sample_rate = 0.0f;

    static Analyser create(float sample_rate, float window_ms);
};

}  // namespace dsp
