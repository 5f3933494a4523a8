/*
 * Creates and maintains a note tracker. create sizes the ring for the decimated rate and min_hz,
 * designs the low-pass and derives timing constants. pitch_step reads the ring from ring_pos into
 * scratch, runs YIN on it and returns a fractional MIDI note. push stores timestamped events in a
 * fixed ring of EVENT_SLOTS.
 */
#include "dsp/note_tracker.h"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.h"

namespace dsp {

NoteTrackerCore NoteTrackerCore::create(float sample_rate, const NoteTrackerConfig& config) {
    // The decimation factor is round(rate / target_rate), at least 1; for example, 48000 Hz with a
    // target of 8000 gives 6.
    std::size_t decimation = std::max(round_size(sample_rate / config.target_rate), std::size_t{1});
    decimation =
        std::min(decimation, MAX_WINDOW_SAMPLES / 3);  // a target rate of 0, or a huge rate
    const float decimated_rate = sample_rate / static_cast<float>(decimation);

    // A min_hz of 0 or close to it would ask for an endless ring: h is cut so that the ring spans
    // at most MAX_WINDOW_SAMPLES inputs, and min_hz raised to the lowest pitch it can hold.
    NoteTrackerConfig in_force = config;
    std::size_t h = saturate_size(std::ceil(decimated_rate / config.min_hz));
    // (2·h_max + 3)·decimation ≤ MAX_WINDOW_SAMPLES, so window_samples never exceeds it.
    const std::size_t h_max = (MAX_WINDOW_SAMPLES / decimation - 3) / 2;
    if (h > h_max) {
        h = h_max;
        in_force.min_hz = decimated_rate / static_cast<float>(h);
    }
    // With tau_max = h, YIN's window len - tau_max - 1 is h + 2, which meets its need of at least
    // tau_max samples; for example, h = 100 gives a ring of 203.
    const std::size_t ring_length = 2 * h + 3;

    NoteTrackerCore core(h + 2);
    core.ring.assign(ring_length, 0.0f);
    core.scratch.assign(ring_length, 0.0f);
    core.config = in_force;
    core.window_samples = static_cast<std::uint64_t>(ring_length) * decimation;
    core.lowpass_a = biquad_lowpass(sample_rate, config.lowpass_hz, 0.70710677f);
    core.lowpass_b = core.lowpass_a;
    core.decimation = decimation;
    // A frame count of 5 ms at the decimated rate, at least 1; for example, 8000 Hz gives 40.
    core.min_frames =
        std::max(saturate_size(std::floor(5.0f * decimated_rate * 0.001f)), std::size_t{1});
    core.sample_rate = sample_rate;
    core.decimated_rate = decimated_rate;
    // A one-pole coefficient exp(-1/τ) with τ of 30 ms in input samples; at 48 kHz τ is 1440 and
    // the coefficient is about 0.99931.
    core.smoothing = std::exp(-1.0f / (30.0f * sample_rate * 0.001f));
    return core;
}

void NoteTrackerCore::reset() {
    lowpass_a.clear();
    lowpass_b.clear();
    std::fill(ring.begin(), ring.end(), 0.0f);
    decimation_counter = 0;
    event_count = 0;
}

std::optional<float> NoteTrackerCore::pitch_step() {
    const std::size_t length = ring.size();
    for (std::size_t i = 0; i < length; ++i) scratch[i] = ring[(ring_pos + i) % length];
    const PitchEstimate p = yin.detect(scratch, decimated_rate, config.min_hz, config.max_hz);
    // The negated comparison also rejects a NaN clarity.
    if (!p.found || !(p.clarity >= 0.5f)) return std::nullopt;
    // MIDI note 69 + 12·log2(f/440), so 220 Hz gives 57; the 0.001 Hz floor keeps log2 finite.
    return 69.0f + 12.0f * std::log2(std::max(p.frequency_hz, 0.001f) / 440.0f);
}

void NoteTrackerCore::push(std::uint8_t kind, std::uint8_t note) {
    // A full ring drops its oldest event by advancing the head, so the newest event is always
    // stored.
    if (event_count == EVENT_SLOTS) {
        event_head = (event_head + 1) % EVENT_SLOTS;
        event_count = EVENT_SLOTS - 1;
    }
    NoteEvent& slot = events[(event_head + event_count) % EVENT_SLOTS];
    slot.time = clock;
    slot.kind = kind;
    // Notes are clamped to 127, the top of the MIDI range.
    slot.note = std::min(note, std::uint8_t{127});
    ++event_count;
}

NoteTracker NoteTracker::create(float sample_rate, const NoteTrackerConfig& config) {
    NoteTrackerCore core = NoteTrackerCore::create(sample_rate, config);
    // One history entry per input sample of the analysis window, plus one.
    const std::size_t entries = static_cast<std::size_t>(core.window_samples) + 1;
    return NoteTracker{std::move(core), std::vector<std::pair<float, float>>(entries), 0};
}

void NoteTracker::reset() {
    core.reset();
    std::fill(history.begin(), history.end(), std::pair<float, float>{0.0f, 0.0f});
}

}  // namespace dsp
