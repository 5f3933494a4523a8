#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "clap_abi/clap.h"
#include "clap_gui.h"
#include "framework/gesture_queue.h"
#include "framework/plugin.h"

namespace fw {

// The NUL-terminated copies a clap_plugin_descriptor points into.
class ClapDescriptor {
  public:
    explicit ClapDescriptor(Descriptor d);
    ClapDescriptor(const ClapDescriptor&) = delete;
    ClapDescriptor& operator=(const ClapDescriptor&) = delete;

    const clap_plugin_descriptor_t* get() const { return &clap_; }
    const Descriptor& descriptor() const { return d_; }

  private:
    Descriptor d_;
    std::vector<const char*> features_;
    clap_plugin_descriptor_t clap_{};
};

// One instance as the host sees it: the CLAP plug-in record, its extensions, and the framework's
// side of every call (threads, the plug-in mutex, the block road, state, latency).
class ClapPlugin {
  public:
    ClapPlugin(const clap_host_t* host, const PluginExport& exp);
    ~ClapPlugin();
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap_plugin_t* clap() const { return &clap_; }
    ClapGui* gui() const { return gui_.get(); }
    void check_main(const char* call) const { check_main_thread(call); }

  private:
    class Gui;
    friend struct ClapCalls;

    bool init();
    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate();
    bool start_processing();
    void stop_processing();
    void reset();
    clap_process_status process(const clap_process_t& process);
    const void* get_extension(const char* id) const;

    std::uint32_t param_max(const Param& p) const;
    const Param* find_param(clap_id id) const;
    void handle_event(const clap_event_header_t& event);
    void send_gestures(const clap_output_events_t* out, std::uint32_t time);
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);
    bool save(const clap_ostream_t& stream);
    bool load(const clap_istream_t& stream);
    void announce_latency(bool inside_activate);
    void check_main_thread(const char* call) const;
    void check_audio_thread(const char* call) const;
    std::uint32_t main_input_channels() const;

    template <class T>
    const T* host_extension(const char* id) const;

    clap_plugin_t clap_{};
    const clap_host_t* host_;
    ClapDescriptor descriptor_;
    std::vector<AudioConfig> configs_;
    std::unique_ptr<Plugin> plugin_;
    ParamList params_;
    std::unordered_map<clap_id, std::size_t> index_by_id_;
    std::shared_ptr<GuiContext> gui_context_;
    std::unique_ptr<ClapGui> gui_;

    const clap_host_thread_check_t* host_thread_check_ = nullptr;
    const clap_host_params_t* host_params_ = nullptr;
    const clap_host_latency_t* host_latency_ = nullptr;
    const clap_host_gui_t* host_gui_ = nullptr;

    std::mutex mutex_;  // the plug-in mutex
    std::size_t config_index_ = 0;
    // The configuration of the last successful activation, kept after deactivation.
    std::optional<std::pair<std::size_t, BufferConfig>> last_activation_;
    std::atomic<bool> active_{false};
    std::atomic<bool> processing_{false};
    std::atomic<bool> tail_infinite_{false};
    std::uint32_t latency_ = 0;
    // The latency the host was last told or read; none before the first activation.
    std::optional<std::uint32_t> host_known_latency_;
    GestureQueue<4096> gestures_;
};

}  // namespace fw
