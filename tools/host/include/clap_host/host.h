#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "clap_abi/clap.h"

namespace korvel_host {

class MainLoop;
class ParentWindow;

// Where the instance stands in its life cycle, as the host's checks see it.
enum class Phase : uint8_t {
    created,
    initialising,
    inactive,
    activating,
    active,
    processing,
    destroyed,
};

struct HostOptions {
    // A host that answers no extension at all, as some do.
    bool offer_extensions = true;
    MainLoop* loop = nullptr;
    ParentWindow* parent = nullptr;
    // Log lines from the plug-in are echoed to standard error.
    bool echo_log = false;
};

// Counters of host calls; every one may come from any thread.
struct HostCalls {
    std::atomic<uint32_t> request_restart{0};
    std::atomic<uint32_t> request_process{0};
    std::atomic<uint32_t> request_callback{0};
    std::atomic<uint32_t> params_rescan{0};
    std::atomic<uint32_t> params_rescan_flags{0};  // union of every rescan's flags
    std::atomic<uint32_t> params_clear{0};
    std::atomic<uint32_t> request_flush{0};
    std::atomic<uint32_t> latency_changed{0};
    std::atomic<uint32_t> tail_changed{0};
    std::atomic<uint32_t> mark_dirty{0};
    std::atomic<uint32_t> configs_rescan{0};
    std::atomic<uint32_t> gui_resize_requests{0};
    std::atomic<uint32_t> gui_closed{0};
    std::atomic<uint32_t> remote_controls_changed{0};
    std::atomic<uint32_t> log_lines{0};
};

// The clap_host_t of one plug-in instance with every host extension this program offers. It
// records protocol faults of the plug-in without allocating, so it may be called from process.
class Host {
  public:
    static constexpr size_t RECORD_CAPACITY = 64;
    static constexpr size_t RECORD_TEXT = 240;

    explicit Host(const HostOptions& options = {});
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host_t* clap() const { return &host_; }
    const HostOptions& options() const { return options_; }

    void attach(const clap_plugin_t* plugin) { plugin_ = plugin; }
    void set_phase(Phase phase) { phase_.store(phase); }
    Phase phase() const { return phase_.load(); }
    bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    HostCalls& calls() { return calls_; }
    const HostCalls& calls() const { return calls_; }
    bool take_callback_request() { return callback_pending_.exchange(false); }
    bool take_restart_request() { return restart_pending_.exchange(false); }
    // True once after the plug-in asked for a parameter flush.
    bool take_flush_request() { return flush_pending_.exchange(false); }
    // A size the plug-in asked for; {0, 0} when none is pending.
    std::pair<uint32_t, uint32_t> take_resize_request();

    std::vector<std::string> violations() const;
    std::vector<std::string> log_lines() const;
    void record_violation(const char* what);
    // Drops timers and fds the plug-in left registered (a fault) before it is destroyed.
    void forget_loop_entries();
    size_t timers_registered() const { return timer_ids_.size(); }
    size_t fds_registered() const { return fd_list_.size(); }

  private:
    struct Record {
        std::array<char, RECORD_TEXT> text;
    };
    struct Records {
        std::array<Record, RECORD_CAPACITY> items;
        std::atomic<uint32_t> count{0};
        void add(const char* prefix, const char* text);
        std::vector<std::string> list() const;
    };

    static Host& from(const clap_host_t* host);
    static const void* get_extension(const clap_host_t* host, const char* id);
    static void request_restart(const clap_host_t* host);
    static void request_process(const clap_host_t* host);
    static void request_callback(const clap_host_t* host);

    void require_main(const char* call);
    void require_plugin_extension(const char* call, const char* extension);
    const void* plugin_extension(const char* id) const;

    static const clap_host_thread_check_t thread_check_;
    static const clap_host_log_t log_;
    static const clap_host_params_t params_;
    static const clap_host_latency_t latency_;
    static const clap_host_tail_t tail_;
    static const clap_host_state_t state_;
    static const clap_host_audio_ports_config_t audio_ports_config_;
    static const clap_host_gui_t gui_;
    static const clap_host_timer_support_t timer_support_;
    static const clap_host_posix_fd_support_t posix_fd_support_;
    static const clap_host_remote_controls_t remote_controls_;

    HostOptions options_;
    clap_host_t host_;
    std::thread::id main_thread_;
    const clap_plugin_t* plugin_ = nullptr;
    std::atomic<Phase> phase_{Phase::created};
    HostCalls calls_;
    std::atomic<bool> callback_pending_{false};
    std::atomic<bool> restart_pending_{false};
    std::atomic<bool> flush_pending_{false};
    std::atomic<uint64_t> resize_request_{0};
    Records violations_;
    Records logs_;
    std::vector<clap_id> timer_ids_;
    std::vector<int> fd_list_;
};

}  // namespace korvel_host
