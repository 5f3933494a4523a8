#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/result.h"
#include "dsp/wav.h"

// The demonstration signal: noise and a harmonic tone through two sharp resonances, and the
// measurement that shows how far a processed copy fell at those resonances.
namespace demo {

inline constexpr std::uint32_t DEMO_RATE = 48000;
inline constexpr std::uint16_t DEMO_CHANNELS = 2;
inline constexpr double DEMO_SECONDS = 4.0;
// Placed between harmonics of the tone, so they ring on the noise rather than on the note.
inline constexpr std::array<double, 2> RESONANCE_HZ = {2000.0, 5000.0};

dsp::WavData make_demo_signal();

// Mean level in dB (a full-scale sine at the frequency reads 0) of all channels at one
// frequency, from Hann-windowed frames that start at or after skip_seconds.
double level_db_at(const dsp::WavData& wav, double hz, double skip_seconds);

}  // namespace demo
