#pragma once

#include <cstdint>
#include <vector>

#include "clap_abi/process.h"
#include "clap_host/events.h"
#include "clap_host/instance.h"

namespace korvel_host {

// The buffers and event lists of process calls on an active instance's ports, made once for its
// largest block and reused by every call, so a call allocates nothing. Ports other than the main
// ones carry silence.
class ProcessBlock {
  public:
    // The instance must be active and have main input and output ports.
    explicit ProcessBlock(const Instance& instance);

    uint32_t input_channels() const { return static_cast<uint32_t>(inputs_[0].channels.size()); }
    uint32_t output_channels() const { return static_cast<uint32_t>(outputs_[0].channels.size()); }
    // A channel of the main input, filled by the caller before each call; max_frames long.
    float* input(uint32_t channel) { return inputs_[0].channels[channel].data(); }
    // A channel of the main output after a call.
    const float* output(uint32_t channel) const { return outputs_[0].channels[channel].data(); }

    // One process call of `frames` frames (at most max_frames) without input events. On the
    // instance's audio thread, between start and stop of processing.
    clap_process_status process(Instance& instance, uint32_t frames, int64_t steady_time);
    // What the plug-in sent during the last call.
    const OutputEvents& out_events() const { return out_events_; }

  private:
    struct Port {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };
    static void build(std::vector<Port>& ports, std::vector<clap_audio_buffer_t>& records,
                      const std::vector<clap_audio_port_info_t>& infos, uint32_t frames);

    std::vector<Port> inputs_;
    std::vector<Port> outputs_;
    std::vector<clap_audio_buffer_t> in_records_;
    std::vector<clap_audio_buffer_t> out_records_;
    InputEvents in_events_{0, 0};
    OutputEvents out_events_;
};

}  // namespace korvel_host
