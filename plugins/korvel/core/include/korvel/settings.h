#pragma once

#include <array>
#include <cstdint>

#include "dsp/result.h"

namespace korvel {

// One user point: a bell on the log-frequency axis added to every bump's height.
struct Focus {
    float frequency = 2000.0f;  // Hz, 20 to 20000
    float width = 0.5f;         // octaves, full width at half maximum, 0.05 to 2
    float sensitivity = 0.0f;   // dB, -18 to 18; positive cuts more, negative protects
    bool enabled = false;

    // IEEE comparison of the floats: +0 equals -0 and NaN equals nothing.
    bool operator==(const Focus&) const = default;
};

enum class Knee : std::uint8_t { Soft = 0, Hard = 1 };

using FocusPoints = std::array<Focus, 4>;

// The engine's control record; the defaults are the parameter defaults.
struct Settings {
    float depth = 6.0f;             // dB
    float sharpness = 40.0f;        // %
    float threshold = 3.0f;         // dB
    float ratio = 20.0f;            // 20 acts as infinity
    float attack = 5.0f;            // ms
    float release = 80.0f;          // ms
    float transient_guard = 30.0f;  // %
    float low = 200.0f;             // Hz
    float high = 16000.0f;          // Hz
    float mix = 100.0f;             // %
    float output = 0.0f;            // dB
    float tone_guard = 0.0f;        // %
    FocusPoints focus{};
    Knee knee = Knee::Soft;
    bool bypass = false;

    // Accepts the record or says which group of fields is out of range.
    dsp::Status validate() const;
};

inline constexpr const char* kInvalidControl = "Invalid resonance control value";
inline constexpr const char* kLowNotBelowHigh = "Low frequency must be below high frequency";
inline constexpr const char* kInvalidFocus = "Invalid focus control";

// Sum of the enabled points' bells at frequency_hz, in dB.
float focus_curve_db(float frequency_hz, const FocusPoints& points);

}  // namespace korvel
