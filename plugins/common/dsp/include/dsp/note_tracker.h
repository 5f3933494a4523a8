#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/yin.h"

namespace dsp {

struct NoteTrackerConfig {
    float min_hz = 0.0f;       // lowest pitch searched; sets the ring length
    float max_hz = 0.0f;       // highest pitch searched
    float lowpass_hz = 0.0f;   // cutoff of the two low-pass sections
    float target_rate = 0.0f;  // rate the decimation aims at
};

struct NoteEvent {
    static constexpr std::uint8_t UNWRITTEN = 1;
    static constexpr std::uint8_t NOTE_ON = 2;
    static constexpr std::uint8_t NOTE_OFF = 3;

    std::uint64_t time = 0;  // the tracker's clock when pushed
    std::uint8_t kind = UNWRITTEN;
    std::uint8_t note = 0;  // MIDI note, at most 127
};

// Monophonic note tracking: low-passed, decimated input in a ring that the YIN detector reads,
// and a ring of the last 64 note events.
struct NoteTrackerCore {
    static constexpr std::size_t EVENT_SLOTS = 64;
    // Bounds what any configuration may ask for: the ring never spans more input samples than
    // this, and the decimation never exceeds a third of it.
    static constexpr std::size_t MAX_WINDOW_SAMPLES = std::size_t{1} << 20;

    std::vector<float> ring;     // 2h + 3 entries, written circularly
    std::vector<float> scratch;  // the ring unrolled oldest first
    YinDetector yin;
    std::array<NoteEvent, EVENT_SLOTS> events{};
    NoteTrackerConfig config;          // as given, but min_hz raised where the ring's bound cut h
    std::uint64_t window_samples = 0;  // input samples the ring spans
    Biquad lowpass_a;
    Biquad lowpass_b;
    std::size_t decimation = 1;
    std::size_t decimation_counter = 0;
    std::size_t ring_pos = 0;  // next entry to write, which is also the oldest
    std::size_t min_frames = 1;
    std::uint64_t clock = 0;
    std::size_t event_head = 0;  // slot of the oldest held event
    std::size_t event_count = 0;
    float sample_rate = 0.0f;
    float gate_db = -42.0f;
    float decimated_rate = 0.0f;
    float smoothing = 0.0f;  // one-pole coefficient of 30 ms at the input rate

    static NoteTrackerCore create(float sample_rate, const NoteTrackerConfig& config);

    // Clears the filters, the ring and the held events; positions, clock and slots stay.
    void reset();

    // The fractional MIDI note of the ring's content, when the detector finds a clear pitch.
    std::optional<float> pitch_step();

    // Holds an event of kind NOTE_ON or NOTE_OFF stamped with the clock, dropping the oldest when
    // all 64 slots are held.
    template <std::uint8_t Kind>
    void push_event(std::uint8_t note) {
        static_assert(Kind == NoteEvent::NOTE_ON || Kind == NoteEvent::NOTE_OFF);
        push(Kind, note);
    }

  private:
    explicit NoteTrackerCore(std::size_t max_lag) : yin(max_lag) {}
    void push(std::uint8_t kind, std::uint8_t note);
};

struct NoteTracker {
    NoteTrackerCore core;
    std::vector<std::pair<float, float>> history;  // window_samples + 1 entries
    std::size_t history_pos = 0;

    static NoteTracker create(float sample_rate, const NoteTrackerConfig& config);

    // Resets the core and zeroes the history; history_pos stays.
    void reset();
};

}  // namespace dsp
