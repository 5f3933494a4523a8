// A minimal stereo gain plug-in that exercises the host: sample-accurate gain, state, latency,
// two configurations, and an embedded child window driven by host timers and the host's loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixture.h"

// Without the thread-check extension, every event counts as delivered on the main thread.
void note_loop_event(Fixture& f) {
    if (f.threads != nullptr && !f.threads->is_main_thread(f.host)) ++f.loop_events_off_main;
    ++f.loop_events;
}

namespace {

// The factory sets plugin_data to the Fixture that embeds this clap_plugin_t.
Fixture& self(const clap_plugin_t* plugin) {
    return *static_cast<Fixture*>(plugin->plugin_data);
}

// A thread mismatch is only counted; the probe reports the count to the test. Without thread-check
// nothing is counted.
void expect_main(Fixture& f) {
    if (f.threads != nullptr && !f.threads->is_main_thread(f.host)) f.thread_faults++;
}

void expect_audio(Fixture& f) {
    if (f.threads != nullptr && !f.threads->is_audio_thread(f.host)) f.thread_faults++;
}

const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO,
                                nullptr};

const clap_plugin_descriptor_t descriptor = {
    CLAP_VERSION_INIT, FIXTURE_PLUGIN_ID, "Fixture", "Tamsel Works",      "",
    nullptr,           nullptr,           "0.1.0",   "Host test fixture", features,
};

// Only core parameter value events are used, and they set gain or misbehave directly; other events
// and unknown ids are ignored.
void apply_events(Fixture& f, const clap_input_events_t* in, uint32_t index) {
    const clap_event_header_t* event = in->get(in, index);
    if (event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE) {
        return;
    }
    const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
    if (value->param_id == FIXTURE_PARAM_GAIN) f.gain = value->value;
    if (value->param_id == FIXTURE_PARAM_MISBEHAVE) f.misbehave = value->value;
}

// Sends a pending edit of the gain as begin, value and end, and applies it.
void send_edit(Fixture& f, const clap_output_events_t* out) {
    // exchange clears the flag as it reads it, so only one of process and flush sends a given
    // edit.
    if (!f.edit_pending.exchange(false)) return;
    const double value = f.edit_value.load();
    clap_event_param_gesture_t gesture{};
    gesture.header = {sizeof gesture, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN,
                      0};
    gesture.param_id = FIXTURE_PARAM_GAIN;
    // try_push results are ignored. The gesture struct is reused for the end event by changing
    // only its type.
    out->try_push(out, &gesture.header);
    clap_event_param_value_t event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = FIXTURE_PARAM_GAIN;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    out->try_push(out, &event.header);
    gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
    out->try_push(out, &gesture.header);
    // The gain is also applied here, so get_value reports the edited value at once.
    f.gain = value;
}

// Input events are applied before the frame at their time, given that they come sorted: a gain
// event at time 4 in an 8-frame block scales frames 0 to 3 with the old gain and 4 to 7 with the
// new one.
clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* p) {
    Fixture& f = self(plugin);
    expect_audio(f);
    send_edit(f, p->out_events);
    const uint32_t count = p->in_events->size(p->in_events);
    uint32_t next = 0;
    const clap_audio_buffer_t& in = p->audio_inputs[0];
    clap_audio_buffer_t& out = p->audio_outputs[0];
    // The first input sample is kept for the probe, which reads it on another call.
    if (p->frames_count > 0) f.first_input.store(in.data32[0][0]);
    for (uint32_t i = 0; i < p->frames_count; ++i) {
        while (next < count && p->in_events->get(p->in_events, next)->time <= i) {
            apply_events(f, p->in_events, next++);
        }
        for (uint32_t c = 0; c < out.channel_count; ++c) {
            out.data32[c][i] = static_cast<float>(in.data32[c][i] * f.gain);
        }
    }
    // The misbehave value is cut to an integer and read as bit flags; each flag below turns on one
    // step.
    const auto bits = static_cast<uint32_t>(f.misbehave);
    if (bits & FIXTURE_ALLOCATE) {
        char* bytes = new char[16];
        asm volatile("" : : "g"(bytes) : "memory");  // keeps the pair from being elided
        delete[] bytes;
    }
    if (bits & FIXTURE_WRITE_PAST_END) out.data32[0][p->frames_count] = 0.5f;
    // This step runs only when input and output are separate buffers.
    if ((bits & FIXTURE_WRITE_INPUT) && in.data32[0] != out.data32[0]) in.data32[0][0] = 0.25f;
    if (bits & FIXTURE_FALSE_CONSTANT) out.constant_mask = 1;
    return (bits & FIXTURE_PROCESS_ERROR) ? CLAP_PROCESS_ERROR : CLAP_PROCESS_CONTINUE;
}

uint32_t port_count(const clap_plugin_t*, bool) {
    return 1;
}

// There is one port in each direction, and its channel count follows the configuration chosen
// through audio_ports_config.
bool port_get(const clap_plugin_t* plugin, uint32_t index, bool is_input,
              clap_audio_port_info_t* info) {
    Fixture& f = self(plugin);
    expect_main(f);
    if (index != 0) return false;
    info->id = 0;
    std::strcpy(info->name, is_input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = f.channels;
    info->port_type = f.channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    info->in_place_pair = 0;
    return true;
}

const clap_plugin_audio_ports_t audio_ports = {port_count, port_get};

bool config_get(const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config) {
    // There are two configurations: id 0 is stereo and id 1 is mono. Selecting one sets the
    // channels that port_get reports.
    if (index > 1) return false;
    const uint32_t channels = index == 0 ? 2 : 1;
    config->id = index;
    std::strcpy(config->name, index == 0 ? "Stereo" : "Mono");
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = channels;
    config->main_input_port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    config->has_main_output = true;
    config->main_output_channel_count = channels;
    config->main_output_port_type = config->main_input_port_type;
    return true;
}

const clap_plugin_audio_ports_config_t audio_ports_config = {
    [](const clap_plugin_t*) -> uint32_t { return 2; },
    config_get,
    [](const clap_plugin_t* plugin, clap_id id) {
        if (id > 1) return false;
        self(plugin).channels = id == 0 ? 2 : 1;
        return true;
    },
};

bool param_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index > 1) return false;
    // memset zeroes the fields not set below, such as the cookie and the module path.
    std::memset(info, 0, sizeof *info);
    // Index 0 is Gain, from 0 to 2 with default 1. Index 1 is Misbehave, stepped from 0 to 15 with
    // default 0.
    info->id = index == 0 ? FIXTURE_PARAM_GAIN : FIXTURE_PARAM_MISBEHAVE;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (index == 1 ? CLAP_PARAM_IS_STEPPED : 0);
    std::strcpy(info->name, index == 0 ? "Gain" : "Misbehave");
    info->min_value = 0;
    info->max_value = index == 0 ? 2 : 15;
    info->default_value = index == 0 ? 1 : 0;
    return true;
}

const clap_plugin_params_t params = {
    [](const clap_plugin_t*) -> uint32_t { return 2; },
    param_info,
    [](const clap_plugin_t* plugin, clap_id id, double* value) {
        Fixture& f = self(plugin);
        if (id == FIXTURE_PARAM_GAIN)
            *value = f.gain;
        else if (id == FIXTURE_PARAM_MISBEHAVE)
            *value = f.misbehave;
        else
            return false;
        return true;
    },
    [](const clap_plugin_t*, clap_id id, double value, char* out, uint32_t capacity) {
        // Only gain has text: 1.5 becomes "1.50 x".
        if (id != FIXTURE_PARAM_GAIN || capacity == 0) return false;
        std::snprintf(out, capacity, "%.2f x", value);
        return true;
    },
    [](const clap_plugin_t*, clap_id id, const char* text, double* value) {
        if (id != FIXTURE_PARAM_GAIN) return false;
        // strtod reads the leading number, so "1.5 x" gives 1.5. Parsing fails only when no number
        // is read at all.
        char* end = nullptr;
        *value = std::strtod(text, &end);
        return end != text;
    },
    [](const clap_plugin_t* plugin, const clap_input_events_t* in,
       const clap_output_events_t* out) {
        // Flush applies every event in list order, ignoring their times, and then sends any
        // pending edit.
        Fixture& f = self(plugin);
        for (uint32_t i = 0; i < in->size(in); ++i) apply_events(f, in, i);
        send_edit(f, out);
    },
};

const clap_plugin_state_t state = {
    [](const clap_plugin_t* plugin, const clap_ostream_t* stream) {
        Fixture& f = self(plugin);
        expect_main(f);
        // The state is the 8-byte signature followed by gain and misbehave as two doubles in
        // native byte order. The loop allows a stream that takes fewer bytes per call, as the
        // chunked MemoryOStream does; a result of 0 or less ends with false.
        uint8_t bytes[FIXTURE_STATE_SIZE];
        std::memcpy(bytes, FIXTURE_STATE_SIGNATURE, 8);
        const double values[2] = {f.gain, f.misbehave};
        std::memcpy(bytes + 8, values, sizeof values);
        for (size_t done = 0; done < sizeof bytes;) {
            const int64_t n = stream->write(stream, bytes + done, sizeof bytes - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    },
    [](const clap_plugin_t* plugin, const clap_istream_t* stream) {
        Fixture& f = self(plugin);
        expect_main(f);
        uint8_t bytes[FIXTURE_STATE_SIZE];
        // The load needs all FIXTURE_STATE_SIZE bytes. A short stream or a wrong signature returns
        // false before gain or misbehave change.
        for (size_t done = 0; done < sizeof bytes;) {
            const int64_t n = stream->read(stream, bytes + done, sizeof bytes - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        if (std::memcmp(bytes, FIXTURE_STATE_SIGNATURE, 8) != 0) return false;
        double values[2];
        std::memcpy(values, bytes + 8, sizeof values);
        f.gain = values[0];
        f.misbehave = values[1];
        return true;
    },
};

// The latency is a fixed 64 samples, and activate reports it changed each time.
const clap_plugin_latency_t latency = {[](const clap_plugin_t*) -> uint32_t { return 64; }};

void on_timer(const clap_plugin_t* plugin, clap_id) {
    Fixture& f = self(plugin);
    expect_main(f);
    ++f.timer_ticks;
    // A tick that the window fails to handle counts as a fault.
    if (!fixture_window_tick(f)) f.thread_faults++;
}

void on_fd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags) {
    fixture_window_on_fd(self(plugin), fd, flags);
}

const clap_plugin_timer_support_t timer_support = {on_timer};
const clap_plugin_posix_fd_support_t posix_fd_support = {on_fd};

void gui_destroy(const clap_plugin_t* plugin) {
    Fixture& f = self(plugin);
    expect_main(f);
    // The timer is unregistered first, so no tick reaches a window that is being closed.
    if (f.timer != CLAP_INVALID_ID && f.host_timers)
        f.host_timers->unregister_timer(f.host, f.timer);
    f.timer = CLAP_INVALID_ID;
    fixture_window_close(f);
    f.gui_created = false;
}

bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    Fixture& f = self(plugin);
    expect_main(f);
    // create must come first, and the host must offer timers, since the window is driven by a 15
    // ms timer.
    if (!f.gui_created || f.host_timers == nullptr) return false;
    if (std::strcmp(window->api, fixture_window_api()) != 0) return false;
    return fixture_window_open(f, *window) && f.host_timers->register_timer(f.host, 15, &f.timer);
}

const clap_plugin_gui_t gui = {
    [](const clap_plugin_t*, const char* api, bool floating) {
        // Only embedded windows of the platform's own API are supported.
        return !floating && std::strcmp(api, fixture_window_api()) == 0;
    },
    [](const clap_plugin_t*, const char** api, bool* floating) {
        *api = fixture_window_api();
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* plugin, const char* api, bool floating) {
        // create only marks the GUI; the window itself opens in set_parent.
        if (floating || api == nullptr || std::strcmp(api, fixture_window_api()) != 0) return false;
        self(plugin).gui_created = true;
        return true;
    },
    gui_destroy,
    [](const clap_plugin_t*, double) { return false; },
    [](const clap_plugin_t*, uint32_t* w, uint32_t* h) {
        *w = 320;
        *h = 200;
        // The size is fixed at 320 x 200: can_resize reports false, and set_size accepts only this
        // size.
        return true;
    },
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
    [](const clap_plugin_t*, uint32_t w, uint32_t h) { return w == 320 && h == 200; },
    gui_set_parent,
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t*) { return true; },
    [](const clap_plugin_t*) { return true; },
};

// The probe gives the test counters and a way to simulate an editor edit. The edit is only queued;
// request_flush asks the host to call flush or process, and send_edit delivers it there.
const fixture_probe_t probe = {
    [](const clap_plugin_t* plugin) { return self(plugin).thread_faults.load(); },
    [](const clap_plugin_t* plugin) { return self(plugin).timer_ticks; },
    [](const clap_plugin_t* plugin) { return self(plugin).loop_events; },
    [](const clap_plugin_t* plugin) { return self(plugin).loop_events_off_main; },
    [](const clap_plugin_t* plugin, double value) {
        Fixture& f = self(plugin);
        expect_main(f);
        f.edit_value.store(value);
        f.edit_pending.store(true);
        if (f.host_params != nullptr) f.host_params->request_flush(f.host);
    },
    [](const clap_plugin_t* plugin) { return self(plugin).first_input.load(); },
};

// The probe is offered under the fixture's own id, alongside the standard extensions.
const void* get_extension(const clap_plugin_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audio_ports;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0) return &audio_ports_config;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latency;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timer_support;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &posix_fd_support;
    if (std::strcmp(id, FIXTURE_PROBE_ID) == 0) return &probe;
    return nullptr;
}

// Thread-check is fetched first so that expect_main works. Each other host extension may be null
// and is checked before use.
bool init(const clap_plugin_t* plugin) {
    Fixture& f = self(plugin);
    f.threads = static_cast<const clap_host_thread_check_t*>(
        f.host->get_extension(f.host, CLAP_EXT_THREAD_CHECK));
    expect_main(f);
    f.host_latency =
        static_cast<const clap_host_latency_t*>(f.host->get_extension(f.host, CLAP_EXT_LATENCY));
    f.host_timers = static_cast<const clap_host_timer_support_t*>(
        f.host->get_extension(f.host, CLAP_EXT_TIMER_SUPPORT));
    f.host_fds = static_cast<const clap_host_posix_fd_support_t*>(
        f.host->get_extension(f.host, CLAP_EXT_POSIX_FD_SUPPORT));
    f.host_params =
        static_cast<const clap_host_params_t*>(f.host->get_extension(f.host, CLAP_EXT_PARAMS));
    return true;
}

const clap_plugin_t plugin_template = {
    &descriptor,
    nullptr,
    init,
    [](const clap_plugin_t* plugin) {
        // The GUI is closed if the host left it open. Deleting the Fixture also frees the
        // clap_plugin_t it embeds, so the plugin pointer is dead afterwards.
        Fixture* f = &self(plugin);
        if (f->gui_created) gui_destroy(plugin);
        delete f;
    },
    [](const clap_plugin_t* plugin, double, uint32_t, uint32_t) {
        Fixture& f = self(plugin);
        expect_main(f);
        if (f.host_latency != nullptr) f.host_latency->changed(f.host);
        return true;
    },
    [](const clap_plugin_t* plugin) { expect_main(self(plugin)); },
    [](const clap_plugin_t* plugin) {
        expect_audio(self(plugin));
        return true;
    },
    [](const clap_plugin_t* plugin) { expect_audio(self(plugin)); },
    [](const clap_plugin_t* plugin) { expect_audio(self(plugin)); },
    process,
    get_extension,
    [](const clap_plugin_t* plugin) { expect_main(self(plugin)); },
};

const clap_plugin_factory_t factory = {
    [](const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [](const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [](const clap_plugin_factory_t*, const clap_host_t* host,
       const char* id) -> const clap_plugin_t* {
        // Each create copies the template into a new Fixture and returns the address of that
        // copy's plugin member, valid until destroy.
        if (std::strcmp(id, FIXTURE_PLUGIN_ID) != 0) return nullptr;
        auto* f = new Fixture();
        f->plugin = plugin_template;
        f->plugin.plugin_data = f;
        f->host = host;
        return &f->plugin;
    },
};

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* {
        // init always succeeds, deinit does nothing, and the plug-in factory is the only thing
        // offered.
        return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    },
};
