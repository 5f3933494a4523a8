#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "alloc_counter/alloc_counter.h"
#include "clap_abi/events.h"
#include "clap_host/instance.h"
#include "dsp/result.h"

namespace korvel_host {

// Planar audio: one vector per channel, all of the same length.
struct Signal {
    std::vector<std::vector<float>> channels;

    static Signal silence(uint32_t channels, size_t frames);
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// A parameter value (or modulation amount) at an absolute frame of the signal.
struct ParamPoint {
    uint64_t frame;
    clap_id id;
    double value;
    bool modulation = false;
    // -1 for the whole parameter; some hosts send 0 for that too.
    int32_t note_id = -1;
};

struct ProcessOptions {
    uint32_t block_size = 512;
    // Random frame counts from 1 to block_size, from this seed, when non-zero.
    uint32_t random_blocks_seed = 0;
    bool in_place = false;
    bool null_cookies = true;
    const clap_event_transport_t* transport = nullptr;
    // Sends a transport event at every multiple of this many frames, when non-zero; without a
    // fixed `transport` each block then also starts with a moving one.
    uint32_t transport_interval = 0;
    // Sends note and MIDI events, some with wildcards and some without a matching note-on,
    // at every multiple of this many frames, when non-zero.
    uint32_t note_interval = 0;
    // Flags input channels that are silent for a whole block as constant.
    bool constant_mask = false;
    std::vector<ParamPoint> automation;  // sorted by frame
    // Wraps the run in start_processing and stop_processing.
    bool start_and_stop = true;
};

// A parameter event the plug-in sent back, at its absolute frame.
struct OutputEventRecord {
    uint64_t frame;
    uint16_t type;
    clap_id param_id;
    double value;
};

// The record of a parameter value or gesture event in the core space, at `block_start` plus the
// event's time; nothing for any other event.
std::optional<OutputEventRecord> param_event_record(const clap_event_header_t& event,
                                                    uint64_t block_start);

// What the host saw while the plug-in processed.
struct ProcessReport {
    uint64_t blocks = 0;
    uint64_t non_finite = 0;
    uint64_t subnormal = 0;
    uint64_t written_past_end = 0;
    uint64_t input_modified = 0;
    uint64_t unknown_status = 0;
    uint64_t statuses[5] = {};
    uint64_t out_events_unordered = 0;
    uint64_t out_events_late = 0;
    uint64_t out_transport_events = 0;
    // Output channels the plug-in flagged constant that were not.
    uint64_t false_constant_mask = 0;
    bool start_refused = false;
    alloc_counter::Counts allocations{0, 0};
    std::vector<OutputEventRecord> out_events;

    // True when nothing above points at a fault of the plug-in.
    bool clean() const;
};

// A playing transport whose tempo changes with the frame, as a fuzzing host would send it.
clap_event_transport_t moving_transport(uint64_t frame, double sample_rate);

// Feeds `input` through the active instance's main ports on its audio thread. The signal's
// channel count must match the main input port; other ports get silence. Callable from any
// thread unless cookies are wanted (their lookup asks the plug-in on the calling thread).
dsp::Result<Signal> process_signal(Instance& instance, const Signal& input,
                                   const ProcessOptions& options, ProcessReport* report = nullptr);

}  // namespace korvel_host
