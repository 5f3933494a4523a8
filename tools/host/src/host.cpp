/*
 * Implements the host side of CLAP for korvel-host and checks the plug-in against CLAP's thread
 * and phase rules as it runs. Each host extension is a static table of lambdas that get the Host
 * back through host_data. The lambdas count calls in calls_ and set pending flags. They add a line
 * to violations_ when a call comes from the wrong thread, in the wrong phase, or without the
 * plug-in's matching extension. Timers and fds go to the MainLoop in options_, and their ids are
 * kept so forget_loop_entries can remove any the plug-in leaves behind.
 */
#include "clap_host/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clap_host/audio_thread.h"
#include "clap_host/main_loop.h"
#include "clap_host/parent_window.h"

namespace korvel_host {
namespace {

const char* severity_name(clap_log_severity severity) {
    switch (severity) {
        case CLAP_LOG_DEBUG:
            return "debug";
        case CLAP_LOG_INFO:
            return "info";
        case CLAP_LOG_WARNING:
            return "warning";
        case CLAP_LOG_ERROR:
            return "error";
        case CLAP_LOG_FATAL:
            return "fatal";
        case CLAP_LOG_HOST_MISBEHAVING:
            return "host-misbehaving";
        case CLAP_LOG_PLUGIN_MISBEHAVING:
            return "plugin-misbehaving";
        default:
            return "unknown";
    }
}

}  // namespace

// fetch_add gives each caller its own slot, so calls from several threads never write the same
// item. Past capacity the text is dropped, but count keeps growing so list can report the loss.
// snprintf cuts the text at RECORD_TEXT bytes, including the terminating null.
void Host::Records::add(const char* prefix, const char* text) {
    const uint32_t index = count.fetch_add(1);
    if (index >= RECORD_CAPACITY) return;
    std::snprintf(items[index].text.data(), RECORD_TEXT, "%s%s", prefix, text);
}

std::vector<std::string> Host::Records::list() const {
    std::vector<std::string> out;
    // At most RECORD_CAPACITY items are returned, followed by "(more not kept)" when more were
    // added.
    const uint32_t n = std::min<uint32_t>(count.load(), RECORD_CAPACITY);
    for (uint32_t i = 0; i < n; ++i) out.emplace_back(items[i].text.data());
    if (count.load() > RECORD_CAPACITY) out.emplace_back("(more not kept)");
    return out;
}

Host::Host(const HostOptions& options)
    : options_(options), main_thread_(std::this_thread::get_id()) {
    host_.clap_version = CLAP_VERSION;
    // host_data points back at this Host, and from() casts it back in every callback. The Host
    // must therefore outlive the plug-in's use of host_.
    host_.host_data = this;
    host_.name = "korvel-host";
    host_.vendor = "Tamsel Works";
    host_.url = "";
    host_.version = "0.5.0";
    host_.get_extension = &Host::get_extension;
    host_.request_restart = &Host::request_restart;
    host_.request_process = &Host::request_process;
    host_.request_callback = &Host::request_callback;
}

Host& Host::from(const clap_host_t* host) {
    return *static_cast<Host*>(host->host_data);
}

std::vector<std::string> Host::violations() const {
    return violations_.list();
}
std::vector<std::string> Host::log_lines() const {
    return logs_.list();
}
void Host::record_violation(const char* what) {
    violations_.add("", what);
}

// Width is kept in the high 32 bits and height in the low 32, so 800 x 600 is stored as (800 <<
// 32) | 600. exchange(0) hands each request out once. 0 means no request, which works because
// request_resize refuses zero sizes.
std::pair<uint32_t, uint32_t> Host::take_resize_request() {
    const uint64_t packed = resize_request_.exchange(0);
    return {static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
}

// The loop callbacks capture the plug-in pointer, so any timer or fd still registered here is
// reported and then removed from the loop.
void Host::forget_loop_entries() {
    if (!timer_ids_.empty()) violations_.add("", "timers still registered at destroy");
    if (!fd_list_.empty()) violations_.add("", "fds still registered at destroy");
    for (clap_id id : timer_ids_) options_.loop->remove_timer(id);
    for (int fd : fd_list_) options_.loop->remove_fd(fd);
    timer_ids_.clear();
    fd_list_.clear();
}

// The call's name is recorded as a violation whenever is_main_thread is false.
void Host::require_main(const char* call) {
    if (!is_main_thread()) violations_.add("called off the main thread: ", call);
}

const void* Host::plugin_extension(const char* id) const {
    return plugin_ != nullptr ? plugin_->get_extension(plugin_, id) : nullptr;
}

void Host::require_plugin_extension(const char* call, const char* extension) {
    // Asking the plug-in from the audio thread is allowed (get_extension is thread-safe).
    if (plugin_extension(extension) == nullptr) {
        violations_.add("called without the matching plug-in extension: ", call);
    }
}

const void* Host::get_extension(const clap_host_t* host, const char* id) {
    Host& self = from(host);
    // An early request is recorded but still answered.
    if (self.phase() == Phase::created) {
        self.violations_.add("host extension asked before plugin init: ", id);
    }
    // With offer_extensions off, the plug-in sees a host with no extensions at all.
    if (!self.options_.offer_extensions || id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &thread_check_;
    if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &log_;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params_;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latency_;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &tail_;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state_;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0) return &audio_ports_config_;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui_;
    // Both remote-controls ids return the same table.
    if (std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS) == 0 ||
        std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS_COMPAT) == 0) {
        return &remote_controls_;
    }
    // Timer support is offered only when there is a main loop. fd support also needs a loop that
    // can watch fds.
    if (self.options_.loop != nullptr) {
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timer_support_;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && MainLoop::supports_fds()) {
            return &posix_fd_support_;
        }
    }
    return nullptr;
}

void Host::request_restart(const clap_host_t* host) {
    Host& self = from(host);
    self.calls_.request_restart.fetch_add(1);
    // The flag is left set for the host to act on, while the counter keeps every request.
    self.restart_pending_.store(true);
}

void Host::request_process(const clap_host_t* host) {
    // Process requests are only counted; there is no pending flag for them.
    from(host).calls_.request_process++;
}

void Host::request_callback(const clap_host_t* host) {
    Host& self = from(host);
    self.calls_.request_callback.fetch_add(1);
    self.callback_pending_.store(true);
}

const clap_host_thread_check_t Host::thread_check_ = {
    [](const clap_host_t* host) { return from(host).is_main_thread(); },
    [](const clap_host_t*) { return AudioThread::is_current(); },
};

const clap_host_log_t Host::log_ = {
    [](const clap_host_t* host, clap_log_severity severity, const char* msg) {
        Host& self = from(host);
        self.calls_.log_lines++;
        char prefix[32];
        // The prefix looks like "[warning] ". A null message is kept as "(null)" but echoed as an
        // empty line.
        std::snprintf(prefix, sizeof prefix, "[%s] ", severity_name(severity));
        self.logs_.add(prefix, msg != nullptr ? msg : "(null)");
        if (self.options_.echo_log) std::fprintf(stderr, "%s%s\n", prefix, msg ? msg : "");
        if (severity == CLAP_LOG_HOST_MISBEHAVING) {
            self.violations_.add("plug-in reports host misbehaving: ", msg ? msg : "");
        }
    },
};

const clap_host_params_t Host::params_ = {
    [](const clap_host_t* host, clap_param_rescan_flags flags) {
        Host& self = from(host);
        self.require_main("params.rescan");
        self.require_plugin_extension("params.rescan", CLAP_EXT_PARAMS);
        const Phase phase = self.phase();
        // Flags from every rescan are ORed into params_rescan_flags. A rescan with ALL while
        // active or processing is recorded as a violation.
        if ((flags & CLAP_PARAM_RESCAN_ALL) != 0 &&
            (phase == Phase::active || phase == Phase::processing)) {
            self.violations_.add("", "params.rescan(ALL) while active");
        }
        self.calls_.params_rescan++;
        self.calls_.params_rescan_flags.fetch_or(flags);
    },
    [](const clap_host_t* host, clap_id, clap_param_clear_flags) {
        Host& self = from(host);
        self.require_main("params.clear");
        self.calls_.params_clear++;
    },
    [](const clap_host_t* host) {
        Host& self = from(host);
        // The flush is counted and flagged from any thread, but a call from the audio thread is
        // also recorded.
        if (AudioThread::is_current()) {
            self.violations_.add("", "params.request_flush from the audio thread");
        }
        self.calls_.request_flush++;
        self.flush_pending_.store(true);
    },
};

const clap_host_latency_t Host::latency_ = {
    [](const clap_host_t* host) {
        Host& self = from(host);
        self.require_main("latency.changed");
        self.require_plugin_extension("latency.changed", CLAP_EXT_LATENCY);
        // latency.changed is accepted only while the plug-in is activating; in any other phase it
        // is recorded.
        if (self.phase() != Phase::activating) {
            self.violations_.add("", "latency.changed outside activate");
        }
        self.calls_.latency_changed++;
    },
};

const clap_host_tail_t Host::tail_ = {
    [](const clap_host_t* host) {
        Host& self = from(host);
        // Unlike the other callbacks here, tail.changed must come from the audio thread.
        if (!AudioThread::is_current()) {
            self.violations_.add("", "tail.changed off the audio thread");
        }
        self.require_plugin_extension("tail.changed", CLAP_EXT_TAIL);
        self.calls_.tail_changed++;
    },
};

const clap_host_state_t Host::state_ = {
    [](const clap_host_t* host) {
        Host& self = from(host);
        self.require_main("state.mark_dirty");
        self.require_plugin_extension("state.mark_dirty", CLAP_EXT_STATE);
        self.calls_.mark_dirty++;
    },
};

const clap_host_audio_ports_config_t Host::audio_ports_config_ = {
    [](const clap_host_t* host) {
        Host& self = from(host);
        self.require_main("audio-ports-config.rescan");
        self.require_plugin_extension("audio-ports-config.rescan", CLAP_EXT_AUDIO_PORTS_CONFIG);
        self.calls_.configs_rescan++;
    },
};

const clap_host_gui_t Host::gui_ = {
    [](const clap_host_t*) {},
    [](const clap_host_t* host, uint32_t width, uint32_t height) {
        // The request is counted even when it is refused for a zero size.
        Host& self = from(host);
        self.calls_.gui_resize_requests++;
        if (width == 0 || height == 0) return false;
        // Applied by the main loop; off the main thread "true" only means queued.
        self.resize_request_.store(uint64_t{width} << 32 | height);
        // On the main thread with a parent window the size is applied at once and the queued
        // request cleared. Otherwise it waits in resize_request_ for take_resize_request.
        if (self.is_main_thread() && self.options_.parent != nullptr) {
            self.resize_request_.store(0);
            self.options_.parent->resize(width, height);
        }
        return true;
    },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t* host, bool) { from(host).calls_.gui_closed++; },
};

const clap_host_timer_support_t Host::timer_support_ = {
    [](const clap_host_t* host, uint32_t period_ms, clap_id* timer_id) {
        Host& self = from(host);
        self.require_main("timer-support.register_timer");
        // A null out-pointer refuses the timer. So does a plug-in without timer-support, and that
        // case is also recorded as a violation.
        if (timer_id == nullptr) return false;
        const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
            self.plugin_extension(CLAP_EXT_TIMER_SUPPORT));
        if (timers == nullptr) {
            self.violations_.add("", "register_timer without plug-in timer-support");
            return false;
        }
        const clap_plugin_t* plugin = self.plugin_;
        *timer_id = self.options_.loop->add_timer(
            period_ms, [plugin, timers](clap_id id) { timers->on_timer(plugin, id); });
        // Keeping the id lets forget_loop_entries remove the timer if the plug-in never does.
        self.timer_ids_.push_back(*timer_id);
        return true;
    },
    [](const clap_host_t* host, clap_id timer_id) {
        Host& self = from(host);
        self.require_main("timer-support.unregister_timer");
        // The id is passed to the loop even if this host never handed it out, and the loop's
        // answer is returned.
        std::erase(self.timer_ids_, timer_id);
        return self.options_.loop->remove_timer(timer_id);
    },
};

const clap_host_posix_fd_support_t Host::posix_fd_support_ = {
    [](const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
        Host& self = from(host);
        self.require_main("posix-fd-support.register_fd");
        const auto* fds = static_cast<const clap_plugin_posix_fd_support_t*>(
            self.plugin_extension(CLAP_EXT_POSIX_FD_SUPPORT));
        if (fds == nullptr) {
            self.violations_.add("", "register_fd without plug-in posix-fd-support");
            return false;
        }
        const clap_plugin_t* plugin = self.plugin_;
        if (!self.options_.loop->add_fd(fd, flags,
                                        [plugin, fds](int ready, clap_posix_fd_flags_t got) {
                                            fds->on_fd(plugin, ready, got);
                                        })) {
            // An fd the loop refuses is not added to fd_list_, so the list holds only fds the loop
            // is watching.
            return false;
        }
        self.fd_list_.push_back(fd);
        return true;
    },
    [](const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
        Host& self = from(host);
        self.require_main("posix-fd-support.modify_fd");
        // The change is passed straight to the loop, with no check that the fd was registered.
        return self.options_.loop->modify_fd(fd, flags);
    },
    [](const clap_host_t* host, int fd) {
        Host& self = from(host);
        self.require_main("posix-fd-support.unregister_fd");
        std::erase(self.fd_list_, fd);
        return self.options_.loop->remove_fd(fd);
    },
};

const clap_host_remote_controls_t Host::remote_controls_ = {
    [](const clap_host_t* host) {
        Host& self = from(host);
        self.require_main("remote-controls.changed");
        self.calls_.remote_controls_changed++;
    },
    [](const clap_host_t* host, clap_id) {
        // Only the thread is checked here; the suggested page id is ignored.
        from(host).require_main("remote-controls.suggest_page");
    },
};

}  // namespace korvel_host
