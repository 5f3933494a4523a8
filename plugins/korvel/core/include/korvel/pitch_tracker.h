#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/yin.h"

namespace korvel {

// The tone guard's pitch source: low-passes and decimates the input to about 6 kHz, keeps the
// last 67 ms and runs YIN over them once per frame, reporting a pitch only when two consecutive
// detections agree within half a semitone.
struct PitchTracker {
    std::vector<float> ring;     // 2h + 3 decimated samples, h the 30 Hz period
    std::vector<float> scratch;  // the ring unrolled oldest first
    dsp::YinDetector yin;        // maximum lag h + 2
    dsp::Biquad lowpass_a;
    dsp::Biquad lowpass_b;
    std::uint64_t decimation = 1;
    std::uint64_t decimation_counter = 0;
    std::uint64_t ring_pos = 0;  // next entry to write, also the oldest
    float decimated_rate = 0.0f;
    float last_estimate_hz = 0.0f;  // previous raw estimate, 0 = none

    static PitchTracker create(float sample_rate);

    void push(float x);
    // The rest of push for values already through both filters, for a caller that runs the
    // filters itself.
    void push_filtered(const float* y, std::size_t n);
    // Pitch in Hz, 0 when none.
    float detect();
    // The agreement rule applied to one detector result; detect() ends with it.
    float accept(const dsp::PitchEstimate& estimate);
    // Silent filters and ring, no previous estimate; the ring position stays.
    void reset();

  private:
    PitchTracker(std::size_t longest_lag, float sample_rate);
};

}  // namespace korvel
