/*
 * Estimates the pitch of one signal from a low-passed, decimated copy of it. push runs each sample
 * through two identical 1 kHz low-pass biquads; push_filtered keeps one sample in every
 * `decimation` in a ring. detect unrolls the ring, oldest first, into a YIN search between 30 and
 * 500 Hz. accept reports a pitch only when it is clear enough and lies within half a semitone of
 * the previous raw estimate, so a pitch has to repeat over two detect calls to be reported.
 */
#include "korvel/pitch_tracker.h"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"

namespace korvel {

namespace {

constexpr float kLowestHz = 30.0f;
constexpr float kHighestHz = 500.0f;
constexpr float kMinClarity = 0.6f;

std::size_t decimation_for(float sample_rate) {
    // The target is about 6 kHz after decimation: 48 kHz gives 8, 192 kHz gives 32, and never less
    // than 1.
    return std::max(dsp::round_size(sample_rate / 6000.0f), std::size_t{1});
}

float note_number(float hz) {
    // Note number with A440 as 69; the floor of 0.001 Hz keeps log2 away from zero.
    return 12.0f * std::log2(std::max(hz, 0.001f) / 440.0f) + 69.0f;
}

}  // namespace

PitchTracker::PitchTracker(std::size_t longest_lag, float sample_rate)
    : ring(2 * longest_lag + 3, 0.0f),
      scratch(2 * longest_lag + 3, 0.0f),
      yin(longest_lag + 2),
      lowpass_a(dsp::biquad_lowpass(sample_rate, 1000.0f, 0.70710677f)),
      lowpass_b(lowpass_a) {}

PitchTracker PitchTracker::create(float sample_rate) {
    const std::size_t decimation = decimation_for(sample_rate);
    const float decimated_rate = sample_rate / static_cast<float>(decimation);
    // The period of the lowest pitch in decimated samples: 6000 / 30 = 200, so the ring holds 403.
    const std::size_t longest_lag = dsp::saturate_size(std::ceil(decimated_rate / kLowestHz));
    PitchTracker tracker(longest_lag, sample_rate);
    tracker.decimation = decimation;
    tracker.decimated_rate = decimated_rate;
    return tracker;
}

void PitchTracker::push(float x) {
    const float y = lowpass_b.process(lowpass_a.process(x));
    push_filtered(&y, 1);
}

void PitchTracker::push_filtered(const float* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The counter is incremented first, so with decimation 8 the eighth sample of each run is
        // kept, and with 1 every sample is.
        if (++decimation_counter < decimation) continue;
        decimation_counter = 0;
        ring[ring_pos] = y[i];
        if (++ring_pos == ring.size()) ring_pos = 0;
    }
}

float PitchTracker::detect() {
    const std::size_t n = ring.size();
    // These two copies unroll the ring so the oldest sample is first in scratch.
    std::copy(ring.begin() + static_cast<std::ptrdiff_t>(ring_pos), ring.end(), scratch.begin());
    std::copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring_pos),
              scratch.begin() + static_cast<std::ptrdiff_t>(n - ring_pos));
    return accept(yin.detect(scratch, decimated_rate, kLowestHz, kHighestHz));
}

float PitchTracker::accept(const dsp::PitchEstimate& estimate) {
    const float raw =
        estimate.found && estimate.clarity >= kMinClarity ? estimate.frequency_hz : 0.0f;
    float result = 0.0f;
    // For example, 220 Hz followed by 225 Hz differ by 12·log2(225/220) ≈ 0.39 notes, so 225 is
    // reported.
    if (raw > 0.0f && last_estimate_hz > 0.0f &&
        std::fabs(note_number(raw) - note_number(last_estimate_hz)) < 0.5f) {
        result = raw;
    }
    // A rejected estimate is stored as 0, so the next frame can report nothing either.
    last_estimate_hz = raw;
    return result;
}

void PitchTracker::reset() {
    lowpass_a.clear();
    lowpass_b.clear();
    std::fill(ring.begin(), ring.end(), 0.0f);
    decimation_counter = 0;
    last_estimate_hz = 0.0f;
}

}  // namespace korvel
