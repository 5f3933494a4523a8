/*
 * Runs a plug-in's editor in an embedded window for a set time while audio plays through it in
 * real time, and prints each parameter event the plug-in sends. The audio is loaded, channels are
 * selected and the instance is activated before the editor opens, and playback starts only once
 * the editor shows. A main loop then runs for the requested time: its idle callback pumps the
 * instance and applies resize requests, and a 10 ms timer drains events from playback into
 * EventLog. Afterwards the editor is closed, playback stopped and a final flushing drain made, and
 * every fault collected from the log, playback and host is printed. The exit code is then 1.
 */
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "clap_host/main_loop.h"
#include "clap_host/param_view.h"
#include "clap_host/parent_window.h"
#include "clap_host/playback.h"
#include "commands.h"
#include "demo_signal.h"
#include "dsp/wav_format.h"
#include "edit_support.h"
#include "render_support.h"
#include "session.h"

namespace {

using korvel_host::Instance;
using korvel_host::OutputEventRecord;

constexpr const char* USAGE = "usage: korvel-host edit PLUGIN [SECONDS] [--input FILE]\n";

constexpr const char* HELP =
    "usage: korvel-host edit PLUGIN [SECONDS] [--input FILE]\n"
    "\n"
    "Opens the plug-in's editor embedded in a window (X11 on Linux, Win32 on Windows) for\n"
    "SECONDS (default 10) and, while it is open, plays audio through the plug-in as a live\n"
    "host does: 512-frame blocks in real time on the host's audio thread. The audio is the\n"
    "demonstration signal of scripts/demo (noise and a harmonic tone through resonances at\n"
    "2000 and 5000 Hz, 4 s of 48 kHz stereo), looped, or with --input FILE that mono or stereo\n"
    "WAV file, looped, at its own rate. The plug-in's output goes nowhere: no sound device is\n"
    "used.\n"
    "\n"
    "The host applies the plug-in's parameter changes and flushes them when asked. Standard\n"
    "output gets one line for each parameter event the plug-in sends, and one at the end:\n"
    "  editor open at W x H   when the editor shows\n"
    "  gesture begin ID       an edit of the parameter ID starts (such as depth)\n"
    "  value ID TEXT          its new value, as the plug-in's text (such as 6.556 dB)\n"
    "  gesture end ID         the edit ends\n"
    "  processed N frames     when the editor closes: the frames played through the plug-in\n"
    "ID is the text id that the plug-in's saved state uses, or else the numeric id.\n";

// Exit code of audio the plug-in cannot take (rate or channel count).
constexpr int REFUSED = 2;

// Planar audio together with the rate it is activated and played at.
struct Audio {
    korvel_host::Signal signal;
    uint32_t rate = 0;
};

// The demonstration signal, or the file's audio, one vector per channel.
std::optional<Audio> load_audio(const std::string& path) {
    dsp::WavData wav;
    if (path.empty()) {
        wav = demo::make_demo_signal();
    } else {
        auto file = dsp::load_wav_file(path.c_str());
        if (!file) {
            std::fprintf(stderr, "korvel-host edit: %s: %s\n", path.c_str(), file.error());
            return std::nullopt;
        }
        wav = std::move(file.value().data);
        // A file with no channels, or with fewer samples than one frame, has nothing to loop and
        // is refused here.
        if (wav.channels == 0 || wav.samples.size() < wav.channels) {
            std::fprintf(stderr, "korvel-host edit: %s: the file holds no audio\n", path.c_str());
            return std::nullopt;
        }
    }
    Audio audio;
    audio.rate = wav.sample_rate;
    // A padding of zero appends no silence, unlike render, which pads by the plug-in's latency.
    audio.signal.channels = render::to_planar(wav.samples, wav.channels, 0);
    return audio;
}

// Embeds the editor the way a host does it: api check, create, scale, size, parent, show.
bool open_editor(Instance& instance, korvel_host::ParentWindow& parent) {
    const clap_plugin_gui_t* gui = instance.gui();
    const clap_plugin_t* plugin = instance.plugin();
    const char* api = korvel_host::ParentWindow::api();
    // The editor must support the platform's own window api as an embedded window: false asks for
    // a non-floating one, both here and in create.
    if (gui == nullptr || !gui->is_api_supported(plugin, api, false)) {
        std::fprintf(stderr, "korvel-host: the plug-in has no embeddable %s editor\n", api);
        return false;
    }
    if (!gui->create(plugin, api, false)) {
        std::fprintf(stderr, "korvel-host: the editor could not be created\n");
        return false;
    }
    // The scale is set before the size is asked for, so the size reported next is at that scale.
    gui->set_scale(plugin, parent.scale());
    uint32_t width = 0;
    uint32_t height = 0;
    // If the call fails or either side is zero, the parent keeps its current size, which is 640 x
    // 480 as edit_command opens it.
    if (gui->get_size(plugin, &width, &height) && width > 0 && height > 0) {
        parent.resize(width, height);
    }
    const clap_window_t window = parent.clap_window();
    if (!gui->set_parent(plugin, &window) || !gui->show(plugin)) {
        std::fprintf(stderr, "korvel-host: the editor could not be embedded\n");
        // A created editor that could not be parented or shown is destroyed before returning
        // false.
        gui->destroy(plugin);
        return false;
    }
    // The size printed is the parent's after any resize, not the figure the plug-in reported.
    std::printf("editor open at %u x %u\n", parent.width(), parent.height());
    std::fflush(stdout);
    return true;
}

// Called only after open_editor succeeded, so gui() is non-null here.
void close_editor(Instance& instance) {
    instance.gui()->hide(instance.plugin());
    instance.gui()->destroy(instance.plugin());
}

// The host's side of the plug-in's parameter events: its view of the values, a line on standard
// output for each event, and the faults it noticed.
struct EventLog {
    // Text ids are read from the plug-in's saved state when it can be saved. Otherwise ids stays
    // empty, and every parameter is printed by its numeric id.
    explicit EventLog(Instance& instance) : instance(instance), view(instance) {
        if (auto state = instance.save_state()) ids = edit::text_ids_from_state(state.value());
    }

    std::string id_of(clap_id id) const {
        const auto it = ids.find(id);
        return it != ids.end() ? it->second : std::to_string(id);
    }

    void report(const std::vector<OutputEventRecord>& events) {
        for (const OutputEventRecord& event : events) {
            // Each event goes to the view first, which returns a fault text when the event breaks
            // its rules. The event is printed either way.
            if (auto fault = view.apply(event)) faults.push_back(*fault);
            std::string text;
            if (event.type == CLAP_EVENT_PARAM_VALUE) {
                // Only value events carry text: the plug-in's own text for the value, or the bare
                // number when the plug-in gives none.
                text = instance.value_text(event.param_id, event.value)
                           .value_or(std::to_string(event.value));
            }
            const std::string line = edit::event_line(event.type, id_of(event.param_id), text);
            // event_line gives an empty string for event types that are not printed, and those
            // print nothing.
            if (!line.empty()) std::printf("%s\n", line.c_str());
        }
        // Output is flushed after each batch, so a reader on a pipe sees events as they come.
        if (!events.empty()) std::fflush(stdout);
    }

    Instance& instance;
    korvel_host::ParamView view;
    std::unordered_map<uint32_t, std::string> ids;
    // Collects faults across all report calls; edit_command reads it after the editor closes.
    std::vector<std::string> faults;
};

}  // namespace

int edit_command(int argc, char** argv) {
    // argv starts after the subcommand name, because run_program passes argc - 2 and argv + 2.
    auto parsed = edit::parse_edit_args({argv, static_cast<size_t>(argc)});
    if (!parsed) {
        std::fprintf(stderr, "korvel-host edit: %s\n%s", parsed.error(), USAGE);
        return 2;
    }
    const edit::EditArgs& args = parsed.value();
    if (args.help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    // An empty input path selects the demonstration signal.
    std::optional<Audio> audio = load_audio(args.input);
    if (!audio) return 1;
    const std::string source = args.input.empty() ? "the demonstration signal" : args.input;
    // The channel count comes from the audio, 2 for the demonstration signal, and the plug-in's
    // main ports must match it.
    const auto channels = static_cast<uint32_t>(audio->signal.channels.size());

    auto parent = korvel_host::ParentWindow::open(640, 480);
    if (!parent) {
        std::fprintf(stderr, "korvel-host: %s\n", parent.error());
        return 1;
    }
    korvel_host::ParentWindow& window = *parent.value();
    korvel_host::MainLoop loop;
    Session session;
    // The session's host is given the main loop and the parent window.
    if (!open_session(args.plugin, session, {.loop = &loop, .parent = &window})) return 1;
    Instance& instance = *session.instance;
    if (!select_channels(instance, channels)) {
        std::fprintf(stderr, "korvel-host edit: %s: the plug-in takes no %u-channel audio\n",
                     source.c_str(), channels);
        return REFUSED;
    }
    // Activation is at the audio's own rate, with block sizes from 1 to 512 frames, matching the
    // 512-frame blocks of playback.
    if (!instance.activate(audio->rate, 1, 512)) {
        std::fprintf(stderr, "korvel-host edit: %s: the plug-in refuses %u Hz with %u channel%s\n",
                     source.c_str(), audio->rate, channels, channels == 1 ? "" : "s");
        return REFUSED;
    }
    // The log is built after activation and before the editor opens, so its text ids come from the
    // state at that point.
    EventLog log(instance);
    if (!open_editor(instance, window)) return 1;
    // The signal is moved into playback, and audio->signal is not used after this.
    auto playback = korvel_host::Playback::start(instance, std::move(audio->signal));
    if (!playback) {
        std::fprintf(stderr, "korvel-host edit: %s\n", playback.error());
        close_editor(instance);
        return 1;
    }
    korvel_host::Playback& play = *playback.value();

    std::vector<OutputEventRecord> events;
    // Reuses one vector for every drain; the flag is passed through to take_events, and only the
    // final drain after stopping sets it.
    const auto take_events = [&](bool flush) {
        events.clear();
        play.take_events(events, flush);
        log.report(events);
    };
    window.attach(loop);
    loop.add_idle([&] {
        instance.pump();
        // A width of 0 means no resize request is pending.
        const auto [width, height] = instance.host().take_resize_request();
        if (width != 0) window.resize(width, height);
    });
    // Every 10 ms, events move from playback into the log without a flush.
    const clap_id timer = loop.add_timer(10, [&](clap_id) { take_events(false); });
    // Seconds become whole milliseconds, truncated: 2.5 s runs for 2500 ms.
    loop.run_for(std::chrono::milliseconds(static_cast<int64_t>(args.seconds * 1000)));

    // Closing may end a gesture still held; the last blocks or the last flush carry it.
    close_editor(instance);
    play.stop();
    loop.remove_timer(timer);
    window.detach(loop);
    // The last drain runs with a flush after playback has stopped and the timer is gone, so the
    // timer never drains at the same time.
    take_events(true);
    std::printf("processed %llu frames\n", static_cast<unsigned long long>(play.frames()));
    std::fflush(stdout);

    // Copied, so the faults added below stay out of the log.
    std::vector<std::string> faults = log.faults;
    if (play.failed()) faults.emplace_back("a processing error");
    // When events were dropped, the view has not seen them all, so open gestures and disagreements
    // with the plug-in's values are not judged. Only the count is printed.
    if (play.dropped_events() > 0) {
        std::fprintf(stderr, "korvel-host edit: %llu parameter events were dropped\n",
                     static_cast<unsigned long long>(play.dropped_events()));
    } else {
        for (clap_id id : log.view.open_gestures()) {
            faults.push_back("a gesture of " + log.id_of(id) + " left open");
        }
        for (clap_id id : log.view.disagreements(instance)) {
            faults.push_back("a value of " + log.id_of(id) + " that differs from its events");
        }
    }
    // Rule violations the host recorded during the session count as faults too.
    for (const std::string& v : instance.host().violations()) faults.push_back(v);
    for (const std::string& fault : faults) {
        std::fprintf(stderr, "korvel-host: plug-in fault: %s\n", fault.c_str());
    }
    // Exit 0 needs no fault from any source. Dropped events alone print a message but do not
    // change the exit code.
    return faults.empty() ? 0 : 1;
}
