/*
 * Wraps one CLAP plug-in made by a library's factory and drives it through its lifecycle. The Host
 * tracks a Phase that most calls consult: initialising, inactive, activating, active, processing
 * and finally destroyed. create runs init and caches the extension tables. activate and deactivate
 * move between inactive and active on the main thread, and the processing calls hop onto a private
 * AudioThread through on_audio. Calls on the wrong thread, and port queries while active, are
 * recorded as host faults through the Host but still carried out. pump is the main-thread step
 * that honours the plug-in's callback and restart requests.
 */
#include "clap_host/instance.h"

#include "alloc_counter/alloc_counter.h"
#include "clap_host/streams.h"

namespace korvel_host {

// Returns an error when the library has no factory, when the factory makes no plug-in for
// plugin_id, or when init fails; in the last two cases plugin_ is null by the time the half-built
// Instance is destroyed, so its destructor returns at once.
dsp::Result<std::unique_ptr<Instance>> Instance::create(const PluginLibrary& library,
                                                        const std::string& plugin_id,
                                                        const HostOptions& options) {
    const clap_plugin_factory_t* factory = library.factory();
    if (factory == nullptr) return dsp::Error{"The library offers no plug-in factory"};
    std::unique_ptr<Instance> instance(new Instance());
    // The Host exists before the plug-in because create_plugin receives its clap host pointer.
    instance->host_ = std::make_unique<Host>(options);
    instance->plugin_ = factory->create_plugin(factory, instance->host_->clap(), plugin_id.c_str());
    if (instance->plugin_ == nullptr)
        return dsp::Error{"The factory creates no plug-in of that id"};
    instance->host_->attach(instance->plugin_);
    instance->host_->set_phase(Phase::initialising);
    if (!instance->plugin_->init(instance->plugin_)) {
        // A plug-in whose init failed must still be destroyed; clearing plugin_ afterwards keeps
        // the destructor from destroying it a second time.
        instance->plugin_->destroy(instance->plugin_);
        instance->plugin_ = nullptr;
        return dsp::Error{"The plug-in's init failed"};
    }
    instance->initialised_ = true;
    instance->host_->set_phase(Phase::inactive);
    Instance& in = *instance;
    // Extension tables are fetched once, after init, and stay null when the plug-in lacks one;
    // each method below that uses a table checks it for null first.
    in.audio_ports_ = in.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    in.configs_ = in.extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    in.params_ = in.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    in.state_ = in.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    in.latency_ = in.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    in.tail_ = in.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    in.render_ = in.extension<clap_plugin_render_t>(CLAP_EXT_RENDER);
    in.remote_controls_ = in.extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
    // Falls back to the compat id when the plug-in returns nothing for the main remote-controls
    // id.
    if (in.remote_controls_ == nullptr) {
        in.remote_controls_ =
            in.extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS_COMPAT);
    }
    in.gui_ = in.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    in.audio_ = std::make_unique<AudioThread>();
    return instance;
}

// Teardown runs in the reverse order of setup: stop processing on the audio thread, deactivate,
// destroy, mark the phase destroyed, then have the Host forget its loop entries.
Instance::~Instance() {
    if (plugin_ == nullptr) return;
    if (host_->phase() == Phase::processing) stop_processing();
    if (active()) deactivate();
    plugin_->destroy(plugin_);
    host_->set_phase(Phase::destroyed);
    host_->forget_loop_entries();
}

// The fault is recorded, not enforced: the call goes on either way.
void Instance::require_main(const char* call) const {
    if (!host_->is_main_thread()) host_->record_violation(call);
}

void Instance::require_audio(const char* call) const {
    if (!AudioThread::is_current()) host_->record_violation(call);
}

// Returns false without calling the plug-in when already active. The port lists are read before
// activating, so they describe the layout the plug-in is activated with. They are kept only on
// success, together with the rate and frame bounds that pump reuses on restart.
bool Instance::activate(double sample_rate, uint32_t min_frames, uint32_t max_frames) {
    require_main("host fault: activate off the main thread");
    if (active()) return false;
    std::vector<clap_audio_port_info_t> inputs = ports(true);
    std::vector<clap_audio_port_info_t> outputs = ports(false);
    host_->set_phase(Phase::activating);
    const bool ok = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
    // A refused activate returns the phase to inactive.
    host_->set_phase(ok ? Phase::active : Phase::inactive);
    if (ok) {
        sample_rate_ = sample_rate;
        min_frames_ = min_frames;
        max_frames_ = max_frames;
        active_inputs_ = std::move(inputs);
        active_outputs_ = std::move(outputs);
    }
    return ok;
}

void Instance::deactivate() {
    require_main("host fault: deactivate off the main thread");
    // Deactivating while processing first stops processing, which hops to the audio thread.
    if (!active()) return;
    if (host_->phase() == Phase::processing) stop_processing();
    plugin_->deactivate(plugin_);
    host_->set_phase(Phase::inactive);
}

// Processing counts as active; activating does not.
bool Instance::active() const {
    const Phase phase = host_->phase();
    return phase == Phase::active || phase == Phase::processing;
}

// Reports 0 when the plug-in has no latency extension or is not active, without asking it.
uint32_t Instance::latency() const {
    if (latency_ == nullptr || !active()) return 0;
    return latency_->get(plugin_);
}

void Instance::on_audio(const std::function<void()>& job) {
    audio_->run(job);
}

// Runs start_processing_on_audio on the audio thread and passes its result back through ok.
bool Instance::start_processing() {
    bool ok = false;
    on_audio([&] { ok = start_processing_on_audio(); });
    return ok;
}

void Instance::stop_processing() {
    on_audio([&] { stop_processing_on_audio(); });
}

void Instance::reset() {
    on_audio([&] { reset_on_audio(); });
}

// Works only from the active phase: from any other phase it returns false without calling the
// plug-in. The phase moves to processing only if the plug-in agrees.
bool Instance::start_processing_on_audio() {
    require_audio("host fault: start_processing off the audio thread");
    if (host_->phase() != Phase::active) return false;
    const bool ok = plugin_->start_processing(plugin_);
    if (ok) host_->set_phase(Phase::processing);
    return ok;
}

// Does nothing unless the phase is processing.
void Instance::stop_processing_on_audio() {
    require_audio("host fault: stop_processing off the audio thread");
    if (host_->phase() != Phase::processing) return;
    plugin_->stop_processing(plugin_);
    host_->set_phase(Phase::active);
}

void Instance::reset_on_audio() {
    require_audio("host fault: reset off the audio thread");
    if (active()) plugin_->reset(plugin_);
}

// The alloc_counter scope covers only the plug-in's process call.
clap_process_status Instance::process_on_audio(const clap_process_t& process) {
    alloc_counter::Scope scope;
    return plugin_->process(plugin_, &process);
}

// While active, flush runs on the audio thread through on_audio; while inactive it is called
// directly on the caller's thread. Without a params extension nothing happens and out is left as
// given.
void Instance::flush(const InputEvents& in, OutputEvents& out) {
    if (params_ == nullptr) return;
    if (active()) {
        on_audio([&] { params_->flush(plugin_, in.list(), out.list()); });
    } else {
        params_->flush(plugin_, in.list(), out.list());
    }
}

// Lists the ports of one direction. An index whose get fails is skipped, so positions in the
// result need not match the plug-in's indices. A query while active is recorded as a fault but
// still answered.
std::vector<clap_audio_port_info_t> Instance::ports(bool is_input) const {
    std::vector<clap_audio_port_info_t> out;
    if (audio_ports_ == nullptr) return out;
    if (active()) host_->record_violation("host fault: audio ports asked while active");
    const uint32_t count = audio_ports_->count(plugin_, is_input);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info_t info{};
        if (audio_ports_->get(plugin_, i, is_input, &info)) out.push_back(info);
    }
    return out;
}

std::vector<clap_audio_ports_config_t> Instance::configs() const {
    std::vector<clap_audio_ports_config_t> out;
    if (configs_ == nullptr) return out;
    const uint32_t count = configs_->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_ports_config_t config{};
        if (configs_->get(plugin_, i, &config)) out.push_back(config);
    }
    return out;
}

// Selecting a config is refused while active or when the extension is missing.
bool Instance::select_config(clap_id id) {
    if (configs_ == nullptr || active()) return false;
    return configs_->select(plugin_, id);
}

std::vector<clap_param_info_t> Instance::param_infos() const {
    std::vector<clap_param_info_t> out;
    if (params_ == nullptr) return out;
    const uint32_t count = params_->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (params_->get_info(plugin_, i, &info)) out.push_back(info);
    }
    return out;
}

std::optional<double> Instance::param_value(clap_id id) const {
    double value = 0;
    if (params_ == nullptr || !params_->get_value(plugin_, id, &value)) return std::nullopt;
    return value;
}

// The buffer starts zeroed and its last byte is forced to NUL, so a plug-in that fills all
// CLAP_NAME_SIZE bytes still yields a terminated string.
std::optional<std::string> Instance::value_text(clap_id id, double value) const {
    char text[CLAP_NAME_SIZE] = {};
    if (params_ == nullptr || !params_->value_to_text(plugin_, id, value, text, sizeof text)) {
        return std::nullopt;
    }
    text[sizeof text - 1] = '\0';
    return std::string(text);
}

std::optional<double> Instance::text_value(clap_id id, const std::string& text) const {
    double value = 0;
    if (params_ == nullptr || !params_->text_to_value(plugin_, id, text.c_str(), &value)) {
        return std::nullopt;
    }
    return value;
}

// chunk is passed to the memory stream; the bytes are returned only if the plug-in's save
// succeeds.
dsp::Result<std::vector<uint8_t>> Instance::save_state(size_t chunk) const {
    if (state_ == nullptr) return dsp::Error{"The plug-in has no state extension"};
    MemoryOStream stream(chunk);
    if (!state_->save(plugin_, stream.stream())) return dsp::Error{"The plug-in's save failed"};
    return stream.bytes();
}

bool Instance::load_state(const std::vector<uint8_t>& bytes, size_t chunk) {
    if (state_ == nullptr) return false;
    MemoryIStream stream(bytes, chunk);
    return state_->load(plugin_, stream.stream());
}

// Called from the main loop. A callback request runs on_main_thread once. A restart request is
// consumed even while inactive and is then ignored. While active, the plug-in is deactivated and
// reactivated with the last rate and frame bounds, and processing resumes if it was running.
void Instance::pump() {
    require_main("host fault: pump off the main thread");
    if (host_->take_callback_request()) plugin_->on_main_thread(plugin_);
    if (host_->take_restart_request() && active()) {
        // The processing state must be read before deactivate, because deactivate stops
        // processing.
        const bool was_processing = host_->phase() == Phase::processing;
        const double rate = sample_rate_;
        deactivate();
        if (activate(rate, min_frames_, max_frames_) && was_processing) start_processing();
    }
}

}  // namespace korvel_host
