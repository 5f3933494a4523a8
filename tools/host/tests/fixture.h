#pragma once

#include <atomic>
#include <cstdint>

#include "clap_abi/clap.h"
#include "fixture_probe.h"

// One instance of the fixture plug-in.
struct Fixture {
    clap_plugin_t plugin;
    const clap_host_t* host;
    const clap_host_thread_check_t* threads = nullptr;
    const clap_host_latency_t* host_latency = nullptr;
    const clap_host_timer_support_t* host_timers = nullptr;
    const clap_host_posix_fd_support_t* host_fds = nullptr;
    const clap_host_params_t* host_params = nullptr;
    double gain = 1;
    double misbehave = 0;
    uint32_t channels = 2;
    std::atomic<uint32_t> thread_faults{0};
    uint32_t timer_ticks = 0;
    uint32_t loop_events = 0;
    uint32_t loop_events_off_main = 0;
    clap_id timer = CLAP_INVALID_ID;
    bool gui_created = false;
    void* window = nullptr;  // the platform's window state, while open
    std::atomic<bool> edit_pending{false};
    std::atomic<double> edit_value{0};
    std::atomic<float> first_input{0};
};

// Counts an event the host's loop delivered, and whether it came on the main thread.
void note_loop_event(Fixture& f);

// The fixture's child window, one file per platform: it opens inside the host's window and on
// every timer tick sends itself an event that only the host's loop delivers.
const char* fixture_window_api();
bool fixture_window_open(Fixture& f, const clap_window_t& parent);
bool fixture_window_tick(Fixture& f);
void fixture_window_on_fd(Fixture& f, int fd, clap_posix_fd_flags_t flags);
void fixture_window_close(Fixture& f);
