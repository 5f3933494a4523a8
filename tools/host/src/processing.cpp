/*
 * Offline harness that pushes a whole Signal through an active plug-in on its audio thread, block
 * by block, and grades the result into a ProcessReport. process_signal lays out guarded port
 * buffers. For each block it writes the input, fills outputs and guards with a NaN sentinel,
 * builds input events from automation, synthetic transport and note events, calls the plug-in,
 * then checks the outputs, inputs and output events. moving_transport and push_note_event make the
 * synthetic events, param_event_record turns parameter output events into records, and clean says
 * whether a report found nothing amiss.
 */
#include "clap_host/processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace korvel_host {
namespace {

// Samples past frames_count and unwritten outputs are preset to this NaN and checked after.
constexpr uint32_t SENTINEL_BITS = 0x7fa5a5a5u;
// Extra samples after each block's frames, which the plug-in must leave as sentinels.
constexpr uint32_t GUARD = 16;

// memcpy gives the exact bit pattern; is_sentinel compares bits because a NaN never compares equal
// to itself.
float sentinel() {
    float value;
    std::memcpy(&value, &SENTINEL_BITS, sizeof value);
    return value;
}

bool is_sentinel(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == SENTINEL_BITS;
}

struct PortBuffers {
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    // Each channel holds frames plus GUARD samples; pointers is rebuilt after channels so it
    // points at the new data.
    void build(uint32_t count, uint32_t frames) {
        channels.assign(count, std::vector<float>(frames + GUARD, 0.0f));
        pointers.clear();
        for (auto& channel : channels) pointers.push_back(channel.data());
    }
};

}  // namespace

// Builds a playing 4/4 transport for a frame, with header time 0 for callers to set. The tempo
// moves with the frame, from 90 to under 170 BPM. At frame 48000 and 48000 Hz, seconds is 1 and
// tempo is 90 + 486/100 = 94.86. That gives about 1.58 beats, so bar_number and bar_start are both
// 0. A sample rate of 0 gives position 0.
clap_event_transport_t moving_transport(uint64_t frame, double sample_rate) {
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
              CLAP_TRANSPORT_IS_PLAYING;
    const double seconds = sample_rate > 0 ? static_cast<double>(frame) / sample_rate : 0;
    t.tempo = 90 + static_cast<double>(frame % 7919) / 100;
    const double beats = seconds * t.tempo / 60;
    t.song_pos_beats = std::llround(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
    t.song_pos_seconds = std::llround(seconds * static_cast<double>(CLAP_SECTIME_FACTOR));
    t.bar_start =
        std::llround(std::floor(beats / 4) * 4 * static_cast<double>(CLAP_BEATTIME_FACTOR));
    t.bar_number = static_cast<int32_t>(beats / 4);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// The event kind changes every 7 frames as frame / 7 % 4: note on, note off, choke, then a MIDI
// controller change, so frames 0, 7, 14 and 21 give one of each. On every third frame a note event
// uses -1 for note id, port, channel and key. Returns the result of push.
static bool push_note_event(InputEvents& events, uint32_t time, uint64_t frame) {
    const uint64_t kind = frame / 7 % 4;
    if (kind == 3) {
        clap_event_midi_t midi{};
        midi.header = {sizeof midi, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        midi.data[0] = 0xB0;  // a controller change
        midi.data[1] = static_cast<uint8_t>(frame % 128);
        midi.data[2] = 64;
        return events.push(midi.header);
    }
    clap_event_note_t note{};
    const uint16_t type = kind == 0   ? CLAP_EVENT_NOTE_ON
                          : kind == 1 ? CLAP_EVENT_NOTE_OFF
                                      : CLAP_EVENT_NOTE_CHOKE;
    note.header = {sizeof note, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    const bool wildcard = frame % 3 == 0;
    note.note_id = wildcard ? -1 : static_cast<int32_t>(frame % 1000);
    note.port_index = wildcard ? -1 : 0;
    note.channel = wildcard ? -1 : static_cast<int16_t>(frame % 16);
    note.key = wildcard ? -1 : static_cast<int16_t>(frame % 128);
    note.velocity = 0.8;
    return events.push(note.header);
}

// Only core-space param value and gesture events give a record, timed at block_start plus the
// event's offset; gestures carry value 0, and every other event gives nullopt.
std::optional<OutputEventRecord> param_event_record(const clap_event_header_t& event,
                                                    uint64_t block_start) {
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID) return std::nullopt;
    OutputEventRecord record{block_start + event.time, event.type, CLAP_INVALID_ID, 0};
    if (event.type == CLAP_EVENT_PARAM_VALUE) {
        const auto& value = reinterpret_cast<const clap_event_param_value_t&>(event);
        record.param_id = value.param_id;
        record.value = value.value;
    } else if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
               event.type == CLAP_EVENT_PARAM_GESTURE_END) {
        record.param_id = reinterpret_cast<const clap_event_param_gesture_t&>(event).param_id;
    } else {
        return std::nullopt;
    }
    return record;
}

Signal Signal::silence(uint32_t channels, size_t frames) {
    Signal signal;
    signal.channels.assign(channels, std::vector<float>(frames, 0.0f));
    return signal;
}

// True when every fault counter is zero, no block returned CLAP_PROCESS_ERROR and start was not
// refused; allocations, block counts and the other statuses do not count.
bool ProcessReport::clean() const {
    return non_finite == 0 && subnormal == 0 && written_past_end == 0 && input_modified == 0 &&
           unknown_status == 0 && statuses[CLAP_PROCESS_ERROR] == 0 && out_events_unordered == 0 &&
           out_events_late == 0 && out_transport_events == 0 && false_constant_mask == 0 &&
           !start_refused;
}

// Checks come first: an active instance, a block size from 1 to max_frames, main input and output
// ports, signal channels that match the main input, and for in_place a main output paired with the
// main input at the same width. The report is copied out even when an error is returned.
dsp::Result<Signal> process_signal(Instance& instance, const Signal& input,
                                   const ProcessOptions& options, ProcessReport* report_out) {
    if (!instance.active()) return dsp::Error{"The instance is not active"};
    const uint32_t block = options.block_size;
    if (block == 0 || block > instance.max_frames()) {
        return dsp::Error{"The block size lies outside the activated range"};
    }
    const std::vector<clap_audio_port_info_t>& inputs = instance.active_ports(true);
    const std::vector<clap_audio_port_info_t>& outputs = instance.active_ports(false);
    if (inputs.empty() || outputs.empty()) return dsp::Error{"The plug-in has no main ports"};
    if (inputs[0].channel_count != input.channels.size()) {
        return dsp::Error{"The signal's channel count differs from the main input's"};
    }
    const bool in_place = options.in_place;
    if (in_place && (outputs[0].in_place_pair != inputs[0].id ||
                     outputs[0].channel_count != inputs[0].channel_count)) {
        return dsp::Error{"The main ports offer no in-place pair"};
    }

    // One cookie per automation point, taken from the info with the same id; it stays null when
    // null_cookies is set or no info has that id.
    std::vector<void*> cookies(options.automation.size(), nullptr);
    if (!options.null_cookies) {
        const std::vector<clap_param_info_t> infos = instance.param_infos();
        for (size_t i = 0; i < options.automation.size(); ++i) {
            for (const clap_param_info_t& info : infos) {
                if (info.id == options.automation[i].id) cookies[i] = info.cookie;
            }
        }
    }

    std::vector<PortBuffers> in_buffers(inputs.size());
    std::vector<PortBuffers> out_buffers(outputs.size());
    std::vector<clap_audio_buffer_t> in_clap(inputs.size());
    std::vector<clap_audio_buffer_t> out_clap(outputs.size());
    for (size_t p = 0; p < inputs.size(); ++p) {
        in_buffers[p].build(inputs[p].channel_count, block);
        in_clap[p] = {in_buffers[p].pointers.data(), nullptr, inputs[p].channel_count, 0, 0};
    }
    for (size_t p = 0; p < outputs.size(); ++p) {
        out_buffers[p].build(outputs[p].channel_count, block);
        // In place, the main output shares the main input's pointer array, so the plug-in reads
        // and writes the same samples, and out_buffers[0] is not handed to it.
        float** pointers =
            in_place && p == 0 ? in_buffers[0].pointers.data() : out_buffers[p].pointers.data();
        out_clap[p] = {pointers, nullptr, outputs[p].channel_count, 0, 0};
    }

    Signal output = Signal::silence(outputs[0].channel_count, input.frames());
    ProcessReport report;
    // Room for an event on every frame of a block from each source, and then some.
    InputEvents in_events(size_t{3} * (block + 64) * sizeof(clap_event_transport_t),
                          size_t{3} * (block + 64));
    // Each failed push sets overflow; the run still completes, and the error is returned at the
    // end.
    bool overflow = false;
    OutputEvents out_events;
    // Allocation counts are sampled around the whole audio-thread job, start and stop included.
    const alloc_counter::Counts before = alloc_counter::counts();
    const char* failure = nullptr;

    instance.on_audio([&] {
        // With start_and_stop the job starts processing itself; a refusal ends the job with no
        // blocks and no stop.
        if (options.start_and_stop && !instance.start_processing_on_audio()) {
            report.start_refused = true;
            failure = "The plug-in refused to start processing";
            return;
        }
        // Seed 0 keeps every block at block frames; any other seed draws sizes from 1 to block,
        // the same sequence for the same seed. The last block is trimmed: 1000 frames in blocks of
        // 256 give 256, 256, 256 and 232.
        std::minstd_rand random(options.random_blocks_seed);
        size_t next_event = 0;
        const size_t frames = input.frames();
        for (size_t position = 0; position < frames;) {
            uint32_t n = block;
            if (options.random_blocks_seed != 0) n = 1 + random() % block;
            n = static_cast<uint32_t>(std::min<size_t>(n, frames - position));

            // Only the main input carries the signal; the other inputs get zeros, and every
            // input's guard gets sentinels.
            for (size_t p = 0; p < inputs.size(); ++p) {
                for (size_t c = 0; c < in_buffers[p].channels.size(); ++c) {
                    float* data = in_buffers[p].channels[c].data();
                    for (uint32_t i = 0; i < n; ++i) {
                        data[i] = p == 0 ? input.channels[c][position + i] : 0.0f;
                    }
                    for (uint32_t i = n; i < n + GUARD; ++i) data[i] = sentinel();
                }
            }
            // Outputs are filled with sentinels over the whole block as well, so a sample the
            // plug-in never writes stays NaN and counts as non-finite.
            for (size_t p = in_place ? 1 : 0; p < outputs.size(); ++p) {
                for (auto& channel : out_buffers[p].channels) {
                    for (uint32_t i = 0; i < n + GUARD; ++i) channel[i] = sentinel();
                }
            }

            in_events.clear();
            // Automation points must be ordered by frame, since each is used once and the loop
            // stops at the first point past this block. A point earlier than the block start is
            // sent at time 0; with the block starting at 512, a point at frame 600 is sent at time
            // 88.
            while (next_event < options.automation.size() &&
                   options.automation[next_event].frame < position + n) {
                const ParamPoint& point = options.automation[next_event];
                const uint32_t time =
                    point.frame > position ? static_cast<uint32_t>(point.frame - position) : 0;
                if (point.modulation) {
                    auto event = param_mod_event(time, point.id, point.value, cookies[next_event]);
                    event.note_id = point.note_id;
                    overflow |= !in_events.push(event.header);
                } else {
                    auto event =
                        param_value_event(time, point.id, point.value, cookies[next_event]);
                    event.note_id = point.note_id;
                    overflow |= !in_events.push(event.header);
                }
                ++next_event;
            }
            // The first due frame is position rounded up to a multiple of the interval. With
            // interval 100, position 256 and 256 frames, transports go at frames 300 and 400,
            // which are times 44 and 144.
            if (options.transport_interval != 0) {
                // Mid-block transport changes, merged in time order with the automation.
                uint64_t due = (position + options.transport_interval - 1) /
                               options.transport_interval * options.transport_interval;
                for (; due < position + n; due += options.transport_interval) {
                    clap_event_transport_t transport =
                        moving_transport(due, instance.sample_rate());
                    transport.header.time = static_cast<uint32_t>(due - position);
                    overflow |= !in_events.push(transport.header);
                }
            }
            if (options.note_interval != 0) {
                uint64_t due = (position + options.note_interval - 1) / options.note_interval *
                               options.note_interval;
                for (; due < position + n; due += options.note_interval) {
                    overflow |=
                        !push_note_event(in_events, static_cast<uint32_t>(due - position), due);
                }
            }
            // Sorting merges the three event sources into time order.
            in_events.sort_by_time();
            for (size_t p = 0; p < inputs.size(); ++p) {
                in_clap[p].constant_mask = 0;
                if (!options.constant_mask) continue;
                // A channel whose first n samples are all zero is flagged constant; only channels
                // 0 to 63 fit in the 64-bit mask.
                for (size_t c = 0; c < in_buffers[p].channels.size() && c < 64; ++c) {
                    const float* data = in_buffers[p].channels[c].data();
                    if (std::all_of(data, data + n, [](float x) { return x == 0.0f; })) {
                        in_clap[p].constant_mask |= uint64_t{1} << c;
                    }
                }
            }
            // Output masks are reset so that only a mask the plug-in sets is judged below.
            for (clap_audio_buffer_t& buffer : out_clap) buffer.constant_mask = 0;
            clap_event_transport_t block_transport =
                moving_transport(position, instance.sample_rate());
            out_events.clear();

            clap_process_t process{};
            process.steady_time = static_cast<int64_t>(position);
            process.frames_count = n;
            // An explicit options.transport wins; otherwise a transport for the block's first
            // frame is sent when transport_interval is set, and none when it is not.
            process.transport = options.transport != nullptr      ? options.transport
                                : options.transport_interval != 0 ? &block_transport
                                                                  : nullptr;
            process.audio_inputs = in_clap.data();
            process.audio_outputs = out_clap.data();
            process.audio_inputs_count = static_cast<uint32_t>(in_clap.size());
            process.audio_outputs_count = static_cast<uint32_t>(out_clap.size());
            process.in_events = in_events.list();
            process.out_events = out_events.list();
            const clap_process_status status = instance.process_on_audio(process);
            ++report.blocks;
            // Statuses inside the CLAP range index statuses; anything else counts as unknown.
            if (status >= CLAP_PROCESS_ERROR && status <= CLAP_PROCESS_SLEEP) {
                ++report.statuses[status];
            } else {
                ++report.unknown_status;
            }

            // For each output channel the code counts non-finite and subnormal samples in the
            // block and overwritten guard samples. It copies the main output into the result. It
            // also counts a constant-mask bit set on a channel whose samples differ from its first
            // sample.
            for (size_t p = 0; p < outputs.size(); ++p) {
                const auto& channels =
                    in_place && p == 0 ? in_buffers[0].channels : out_buffers[p].channels;
                for (size_t c = 0; c < channels.size(); ++c) {
                    const float* data = channels[c].data();
                    for (uint32_t i = 0; i < n; ++i) {
                        if (!std::isfinite(data[i])) ++report.non_finite;
                        if (std::fpclassify(data[i]) == FP_SUBNORMAL) ++report.subnormal;
                    }
                    for (uint32_t i = n; i < n + GUARD; ++i) {
                        if (!is_sentinel(data[i])) ++report.written_past_end;
                    }
                    if (p == 0) {
                        std::memcpy(output.channels[c].data() + position, data, n * sizeof(float));
                    }
                    if (c < 64 && (out_clap[p].constant_mask >> c & 1) != 0 &&
                        !std::all_of(data, data + n, [&](float x) { return x == data[0]; })) {
                        ++report.false_constant_mask;
                    }
                }
            }
            // Inputs must come back bit for bit, guards included; memcmp separates values that ==
            // treats as equal, such as 0 and -0. The check is skipped in place, where the plug-in
            // writes into the main input.
            if (!in_place) {
                for (size_t p = 0; p < inputs.size(); ++p) {
                    for (size_t c = 0; c < in_buffers[p].channels.size(); ++c) {
                        const float* data = in_buffers[p].channels[c].data();
                        for (uint32_t i = 0; i < n; ++i) {
                            const float want = p == 0 ? input.channels[c][position + i] : 0.0f;
                            if (std::memcmp(&data[i], &want, sizeof want) != 0) {
                                ++report.input_modified;
                            }
                        }
                        for (uint32_t i = n; i < n + GUARD; ++i) {
                            if (!is_sentinel(data[i])) ++report.input_modified;
                        }
                    }
                }
            }

            // Output events must not go back in time and must fall inside the block. Transport
            // events from the plug-in count as faults, and parameter events are recorded at
            // absolute frames.
            uint32_t last_time = 0;
            for (uint32_t e = 0; e < out_events.size(); ++e) {
                const clap_event_header_t* event = out_events.get(e);
                if (event->time < last_time) ++report.out_events_unordered;
                if (event->time >= n) ++report.out_events_late;
                last_time = event->time;
                if (event->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
                if (event->type == CLAP_EVENT_TRANSPORT) ++report.out_transport_events;
                if (auto record = param_event_record(*event, position)) {
                    report.out_events.push_back(*record);
                }
            }
            position += n;
        }
        // Stops processing only when this job started it.
        if (options.start_and_stop) instance.stop_processing_on_audio();
    });

    const alloc_counter::Counts after = alloc_counter::counts();
    report.allocations = {after.allocations - before.allocations, after.frees - before.frees};
    if (report_out != nullptr) *report_out = report;
    // A refused start is reported ahead of an event overflow.
    if (failure != nullptr) return dsp::Error{failure};
    if (overflow) return dsp::Error{"The host's event list overflowed"};
    return output;
}

}  // namespace korvel_host
