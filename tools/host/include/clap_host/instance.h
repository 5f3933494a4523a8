#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clap_abi/clap.h"
#include "clap_host/audio_thread.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/library.h"
#include "dsp/result.h"

namespace korvel_host {

// One plug-in instance driven the way a host must: life cycle, extensions, state and parameter
// calls on the creating (main) thread; processing, reset and active flushes on its audio thread.
class Instance {
  public:
    static dsp::Result<std::unique_ptr<Instance>> create(const PluginLibrary& library,
                                                         const std::string& plugin_id,
                                                         const HostOptions& options = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* plugin() const { return plugin_; }
    Host& host() { return *host_; }
    const Host& host() const { return *host_; }

    const clap_plugin_audio_ports_t* audio_ports() const { return audio_ports_; }
    const clap_plugin_audio_ports_config_t* audio_ports_config() const { return configs_; }
    const clap_plugin_params_t* params() const { return params_; }
    const clap_plugin_state_t* state() const { return state_; }
    const clap_plugin_latency_t* latency_extension() const { return latency_; }
    const clap_plugin_tail_t* tail() const { return tail_; }
    const clap_plugin_render_t* render() const { return render_; }
    const clap_plugin_remote_controls_t* remote_controls() const { return remote_controls_; }
    const clap_plugin_gui_t* gui() const { return gui_; }

    bool activate(double sample_rate, uint32_t min_frames, uint32_t max_frames);
    void deactivate();
    bool active() const;
    double sample_rate() const { return sample_rate_; }
    uint32_t max_frames() const { return max_frames_; }
    // 0 when the plug-in has no latency extension or is inactive.
    uint32_t latency() const;

    // Runs `job` on this instance's audio thread and waits for it.
    void on_audio(const std::function<void()>& job);
    // These three hop to the audio thread themselves.
    bool start_processing();
    void stop_processing();
    void reset();
    // The same calls for code already running on the audio thread (inside on_audio).
    bool start_processing_on_audio();
    void stop_processing_on_audio();
    void reset_on_audio();
    // Between start and stop of processing; counts heap calls made inside.
    clap_process_status process_on_audio(const clap_process_t& process);
    // Flushes on the audio thread while active, else on the main thread.
    void flush(const InputEvents& in, OutputEvents& out);

    // Asks the plug-in; audio ports may only be asked while inactive.
    std::vector<clap_audio_port_info_t> ports(bool is_input) const;
    // The layout read just before the last successful activation, frozen while active.
    const std::vector<clap_audio_port_info_t>& active_ports(bool is_input) const {
        return is_input ? active_inputs_ : active_outputs_;
    }
    std::vector<clap_audio_ports_config_t> configs() const;
    bool select_config(clap_id id);

    std::vector<clap_param_info_t> param_infos() const;
    std::optional<double> param_value(clap_id id) const;
    std::optional<std::string> value_text(clap_id id, double value) const;
    std::optional<double> text_value(clap_id id, const std::string& text) const;

    dsp::Result<std::vector<uint8_t>> save_state(size_t chunk = SIZE_MAX) const;
    bool load_state(const std::vector<uint8_t>& bytes, size_t chunk = SIZE_MAX);

    // Main-thread housekeeping: answers callback and restart requests.
    void pump();

  private:
    Instance() = default;
    template <class T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }
    void require_main(const char* call) const;
    void require_audio(const char* call) const;

    std::unique_ptr<Host> host_;
    std::unique_ptr<AudioThread> audio_;
    const clap_plugin_t* plugin_ = nullptr;
    bool initialised_ = false;
    double sample_rate_ = 0;
    uint32_t min_frames_ = 0;
    uint32_t max_frames_ = 0;
    std::vector<clap_audio_port_info_t> active_inputs_;
    std::vector<clap_audio_port_info_t> active_outputs_;

    const clap_plugin_audio_ports_t* audio_ports_ = nullptr;
    const clap_plugin_audio_ports_config_t* configs_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_latency_t* latency_ = nullptr;
    const clap_plugin_tail_t* tail_ = nullptr;
    const clap_plugin_render_t* render_ = nullptr;
    const clap_plugin_remote_controls_t* remote_controls_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
};

}  // namespace korvel_host
