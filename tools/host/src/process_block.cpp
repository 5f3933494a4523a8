/*
 * Preallocated audio buffers for one active instance, sized to its maximum block, plus one process
 * call built over them. Each port owns its channel vectors and an array of their data pointers,
 * and a clap_audio_buffer_t record points at that array. process clears the output events and
 * output constant masks on each call, then hands the records to process_on_audio.
 */
#include "clap_host/process_block.h"

namespace korvel_host {

ProcessBlock::ProcessBlock(const Instance& instance) {
    const uint32_t frames = instance.max_frames();
    build(inputs_, in_records_, instance.active_ports(true), frames);
    build(outputs_, out_records_, instance.active_ports(false), frames);
}

// ports is resized first so the Port objects do not move while records take pointers into their
// pointer arrays. Every channel starts as frames zeros, and each record starts with latency and
// constant mask 0.
void ProcessBlock::build(std::vector<Port>& ports, std::vector<clap_audio_buffer_t>& records,
                         const std::vector<clap_audio_port_info_t>& infos, uint32_t frames) {
    ports.resize(infos.size());
    for (size_t p = 0; p < infos.size(); ++p) {
        ports[p].channels.assign(infos[p].channel_count, std::vector<float>(frames, 0.0f));
        for (auto& channel : ports[p].channels) ports[p].pointers.push_back(channel.data());
        records.push_back({ports[p].pointers.data(), nullptr, infos[p].channel_count, 0, 0});
    }
}

// frames must not exceed the max_frames the buffers were built with.
clap_process_status ProcessBlock::process(Instance& instance, uint32_t frames,
                                          int64_t steady_time) {
    out_events_.clear();
    for (clap_audio_buffer_t& record : out_records_) record.constant_mask = 0;
    clap_process_t call{};
    call.steady_time = steady_time;
    call.frames_count = frames;
    call.audio_inputs = in_records_.data();
    call.audio_outputs = out_records_.data();
    call.audio_inputs_count = static_cast<uint32_t>(in_records_.size());
    call.audio_outputs_count = static_cast<uint32_t>(out_records_.size());
    call.in_events = in_events_.list();
    call.out_events = out_events_.list();
    return instance.process_on_audio(call);
}

}  // namespace korvel_host
