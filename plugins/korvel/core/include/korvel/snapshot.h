#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace korvel {

inline constexpr std::size_t DISPLAY_BINS = 512;

// Octaves between neighbouring display points: log2(1000) / 511.
inline constexpr float kDisplayStepOctaves = 0.0195025131f;
// Half a display step as a frequency ratio: 1000^(1/1022).
inline constexpr float kHalfStepRatio = 1.00678194f;
// log2(1000) in single precision.
inline constexpr float kDisplayOctaves = 9.96578407f;

using DisplayCurve = std::array<float, DISPLAY_BINS>;

// Point k of the 512-point log axis: 20 Hz at 0, 20 kHz at 511.
inline float display_bin_hz(std::size_t k) {
    return 20.0f * std::pow(1000.0f, static_cast<float>(k) / 511.0f);
}

constexpr DisplayCurve filled_curve(float value) {
    DisplayCurve curve{};
    for (float& v : curve) v = value;
    return curve;
}

// What one analysis hop saw and did, on the display axis.
struct Snapshot {
    DisplayCurve spectrum_db = filled_curve(-120.0f);
    DisplayCurve smoothed_db = filled_curve(-120.0f);
    DisplayCurve baseline_db = filled_curve(-120.0f);
    DisplayCurve cut_db = filled_curve(0.0f);
    DisplayCurve focus_db = filled_curve(0.0f);
    DisplayCurve tone_protection = filled_curve(0.0f);
    std::uint64_t channels = 2;
    float pitch_hz = 0.0f;
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    float transient = 0.0f;
    float sample_rate = 48000.0f;
    std::uint32_t fft_size = 2048;
};

}  // namespace korvel
