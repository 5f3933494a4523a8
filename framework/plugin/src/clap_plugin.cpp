/*
 * Binds a framework plug-in to the CLAP C interface. A factory builds one ClapPlugin per host
 * instance, and its clap_plugin_t table and extension structs route each C call through ClapCalls
 * into member functions. Parameters reach the host on a 0..max scale, where max is the step count
 * or 1, and are looked up by the hash of their string id. Process splits each block at parameter
 * and transport events and calls the plug-in under a mutex it shares with activate, reset and
 * state load. Editor gestures flow the other way through a queue that process and flush drain into
 * the host's output events.
 */
#include "clap_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "flush_to_zero.h"
#include "framework/clap_entry.h"
#include "framework/logger.h"
#include "framework/param_id.h"

namespace fw {
namespace {

// Upper bound on the output channels handed to the plug-in in one block; the piece arrays in
// process are sized by it, and channels past it are left unwritten.
constexpr std::uint32_t kMaxChannels = 32;

// Writes a NUL-terminated copy into a fixed C buffer, truncating to capacity - 1 bytes. For
// example, capacity 4 and a two-letter text followed by a two-byte UTF-8 letter (4 bytes) gives n
// = 3, which lands on a continuation byte, so n backs off to 2 and only the two letters are
// copied.
void copy_text(char* out, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    // Reserves one byte for the terminator.
    std::size_t n = std::min(text.size(), capacity - 1);
    // Never cut a UTF-8 sequence in half.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Label for a port configuration: the configured name if there is one, otherwise one taken from
// the input channel count, or the output count when there is no input. For example, 0 in and 2 out
// gives "Stereo", and 6 in gives "6 channels".
std::string config_name(const AudioConfig& c) {
    if (!c.name.empty()) return c.name;
    const std::uint32_t channels =
        c.main_input_channels ? c.main_input_channels : c.main_output_channels;
    if (channels == 1) return "Mono";
    if (channels == 2) return "Stereo";
    return std::to_string(channels) + " channels";
}

// CLAP's port type string for mono or stereo; any other count gives nullptr, which CLAP reads as
// an unspecified layout.
const char* port_type(std::uint32_t channels) {
    return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

// Only core parameter value, parameter modulation and transport events end a piece of the block in
// process; every other event is applied at the start of the piece it falls in.
bool splits_block(const clap_event_header_t& e) {
    return e.space_id == CLAP_CORE_EVENT_SPACE_ID &&
           (e.type == CLAP_EVENT_PARAM_VALUE || e.type == CLAP_EVENT_PARAM_MOD ||
            e.type == CLAP_EVENT_TRANSPORT);
}

// Whether the host took the event.
bool report_gesture(const clap_output_events_t& out, const GestureEvent& g, clap_id id,
                    std::uint32_t time) {
    // A value change goes out as a param-value event; the -1 fields are CLAP wildcards, so the
    // value applies to the whole parameter and not to one note, port, channel or key.
    if (g.kind == GestureEvent::Kind::Value) {
        clap_event_param_value_t v{};
        v.header = {sizeof v, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        v.param_id = id;
        v.note_id = -1;
        v.port_index = -1;
        v.channel = -1;
        v.key = -1;
        v.value = g.host_value;
        // try_push returns false when the host's list refuses the event, and send_gestures then
        // leaves the gesture queued.
        return out.try_push(&out, &v.header);
    }
    // Begin and End share one event layout and differ only in the event type.
    clap_event_param_gesture_t ge{};
    const std::uint16_t type = g.kind == GestureEvent::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                   : CLAP_EVENT_PARAM_GESTURE_END;
    ge.header = {sizeof ge, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    ge.param_id = id;
    return out.try_push(&out, &ge.header);
}

// Gets the instance back from the pointer the host passes; the constructor stores this in
// plugin_data.
ClapPlugin& self(const clap_plugin_t* plugin) {
    return *static_cast<ClapPlugin*>(plugin->plugin_data);
}

}  // namespace

// Builds the C descriptor from strings owned by d_, so every pointer in clap_ lives as long as
// this object does. Optional URLs become nullptr.
ClapDescriptor::ClapDescriptor(Descriptor d) : d_(std::move(d)) {
    for (const std::string& f : d_.features) features_.push_back(f.c_str());
    // CLAP reads features as a null-terminated array, so the terminator has to follow the last
    // feature.
    features_.push_back(nullptr);
    clap_.clap_version = CLAP_VERSION;
    clap_.id = d_.id.c_str();
    clap_.name = d_.name.c_str();
    clap_.vendor = d_.vendor.c_str();
    clap_.url = d_.url.c_str();
    clap_.manual_url = d_.manual_url ? d_.manual_url->c_str() : nullptr;
    clap_.support_url = d_.support_url ? d_.support_url->c_str() : nullptr;
    clap_.version = d_.version.c_str();
    clap_.description = d_.description.c_str();
    clap_.features = features_.data();
}

// The editor's way to the host: gestures queued for the next process call or flush.
class ClapPlugin::Gui final : public GuiContext {
  public:
    // Maps each parameter object to its position in params_, so a gesture that names a Param can
    // be stored as an index that the audio side can resolve.
    explicit Gui(ClapPlugin& owner) : owner_(owner) {
        for (std::size_t i = 0; i < owner.params_.size(); ++i) {
            index_.emplace(owner.params_[i].param, static_cast<std::uint32_t>(i));
        }
    }
    void begin_set_parameter(const Param& p) override { push(GestureEvent::Kind::Begin, p, 0); }
    void set_parameter_normalized(const Param& p, double n) override {
        push(GestureEvent::Kind::Value, p, n);
    }
    void end_set_parameter(const Param& p) override { push(GestureEvent::Kind::End, p, 0); }

  private:
    // Builds one queued gesture for the parameter; Begin and End carry no value, which is why they
    // pass 0.
    void push(GestureEvent::Kind kind, const Param& p, double n) {
        const auto it = index_.find(&p);
        // Every Param that the editor can touch has to come from the plug-in's parameter list.
        FW_INVARIANT(it != index_.end(), "an editor gesture names a parameter of no list");
        GestureEvent event{kind, it->second, n};
        // While inactive the main thread owns the parameters and a host may neither process
        // nor flush: the value takes effect now, and the host hears of it at its next call.
        if (kind == GestureEvent::Kind::Value && !owner_.active_) {
            Param& param = *owner_.params_[it->second].param;
            param.set_normalized(n);
            event.applied = true;
            // The host scale is normalized times param_max; for example, a parameter with 4 steps
            // at 0.75 reports 3.
            event.host_value = param.host_normalized() * owner_.param_max(param);
        }
        // The push is refused when the queue is full; in that case the host is not asked to flush,
        // since nothing new is waiting.
        if (!owner_.gestures_.push(event)) {
            log(LogLevel::Warn, "Parameter gesture queue full; an editor change was dropped");
            return;
        }
        const clap_host_params_t* params = owner_.host_params_;
        // Asks the host to call flush or process soon, which is how the queued gesture reaches it.
        if (params && params->request_flush) params->request_flush(owner_.host_);
    }

    ClapPlugin& owner_;
    // Keyed by the address of the parameter objects, which live in the plug-in; the map is filled
    // once at construction and never changed.
    std::unordered_map<const Param*, std::uint32_t> index_;
};

// The C entry points: each finds its instance and stays inside it; nothing throws out of them.
struct ClapCalls {
    // Reads host extensions and checks the thread; it always succeeds.
    static bool init(const clap_plugin_t* p) noexcept { return self(p).init(); }
    static void destroy(const clap_plugin_t* p) noexcept {
        self(p).check_main_thread("destroy");
        // The instance was created with new in factory_create, so the host's destroy is where it
        // is freed; nothing may touch p afterwards.
        delete &self(p);
    }
    static bool activate(const clap_plugin_t* p, double rate, std::uint32_t min_frames,
                         std::uint32_t max_frames) noexcept {
        return self(p).activate(rate, min_frames, max_frames);
    }
    static void deactivate(const clap_plugin_t* p) noexcept { self(p).deactivate(); }
    static bool start_processing(const clap_plugin_t* p) noexcept {
        return self(p).start_processing();
    }
    static void stop_processing(const clap_plugin_t* p) noexcept { self(p).stop_processing(); }
    static void reset(const clap_plugin_t* p) noexcept { self(p).reset(); }
    static clap_process_status process(const clap_plugin_t* p,
                                       const clap_process_t* process) noexcept {
        // A missing process struct is answered with an error rather than dereferenced.
        return process ? self(p).process(*process) : CLAP_PROCESS_ERROR;
    }
    static const void* get_extension(const clap_plugin_t* p, const char* id) noexcept {
        return id ? self(p).get_extension(id) : nullptr;
    }
    // Nothing is scheduled onto the main thread, so the host's callback has nothing to run.
    static void on_main_thread(const clap_plugin_t*) noexcept {}

    // clap.audio-ports
    static std::uint32_t ports_count(const clap_plugin_t* p, bool is_input) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("audio_ports.count");
        const AudioConfig& c = s.configs_[s.config_index_];
        // There is at most one port per direction: a main port when the current configuration has
        // channels on that side, otherwise none.
        return (is_input ? c.main_input_channels : c.main_output_channels) ? 1 : 0;
    }
    static bool ports_get(const clap_plugin_t* p, std::uint32_t index, bool is_input,
                          clap_audio_port_info_t* info) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("audio_ports.get");
        const AudioConfig& c = s.configs_[s.config_index_];
        const std::uint32_t channels = is_input ? c.main_input_channels : c.main_output_channels;
        // Only index 0 exists, and only when the side has channels; a null info is refused as
        // well.
        if (index != 0 || channels == 0 || !info) return false;
        *info = {};
        info->id = 0;
        copy_text(info->name, sizeof info->name, is_input ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = port_type(channels);
        // Pairs the port with port id 0 of the other direction when both sides exist, which lets
        // the host process in place.
        info->in_place_pair = c.main_input_channels && c.main_output_channels ? 0 : CLAP_INVALID_ID;
        return true;
    }

    // clap.audio-ports-config
    static std::uint32_t configs_count(const clap_plugin_t* p) noexcept {
        self(p).check_main_thread("audio_ports_config.count");
        return static_cast<std::uint32_t>(self(p).configs_.size());
    }
    // A configuration's id is its index in configs_, which is what configs_select accepts back.
    static bool configs_get(const clap_plugin_t* p, std::uint32_t index,
                            clap_audio_ports_config_t* config) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("audio_ports_config.get");
        if (index >= s.configs_.size() || !config) return false;
        const AudioConfig& c = s.configs_[index];
        *config = {};
        config->id = index;
        copy_text(config->name, sizeof config->name, config_name(c));
        config->input_port_count = c.main_input_channels ? 1 : 0;
        config->output_port_count = c.main_output_channels ? 1 : 0;
        config->has_main_input = c.main_input_channels != 0;
        config->main_input_channel_count = c.main_input_channels;
        config->main_input_port_type = port_type(c.main_input_channels);
        config->has_main_output = c.main_output_channels != 0;
        config->main_output_channel_count = c.main_output_channels;
        config->main_output_port_type = port_type(c.main_output_channels);
        return true;
    }
    static bool configs_select(const clap_plugin_t* p, clap_id id) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("audio_ports_config.select");
        // The configuration can only change while inactive, because activate initializes the
        // plug-in with the selected configuration and process sizes its output by it.
        if (s.active_ || id >= s.configs_.size()) return false;
        s.config_index_ = id;
        return true;
    }

    // clap.params
    static std::uint32_t params_count(const clap_plugin_t* p) noexcept {
        self(p).check_main_thread("params.count");
        return static_cast<std::uint32_t>(self(p).params_.size());
    }
    static bool params_info(const clap_plugin_t* p, std::uint32_t index,
                            clap_param_info_t* info) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("params.get_info");
        if (index >= s.params_.size() || !info) return false;
        const ParamEntry& e = s.params_[index];
        *info = {};
        // The host's id is the hash of the string id; the constructor has already checked that no
        // two hashes collide, so find_param can map it back.
        info->id = param_hash(e.id);
        info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        // A parameter with steps is reported as stepped, with range 0..step_count; a continuous
        // one has step_count 0 and range 0..1 (see param_max).
        if (e.param->step_count() > 0) info->flags |= CLAP_PARAM_IS_STEPPED;
        if (e.param->is_bypass()) info->flags |= CLAP_PARAM_IS_BYPASS;
        info->cookie = nullptr;
        copy_text(info->name, sizeof info->name, e.param->name());
        copy_text(info->module, sizeof info->module, e.group);
        const double max = s.param_max(*e.param);
        info->min_value = 0.0;
        info->max_value = max;
        // The default is on the same host scale as the value, for example 0.5 × 4 = 2 for a
        // four-step parameter.
        info->default_value = e.param->default_normalized() * max;
        return true;
    }
    static bool params_value(const clap_plugin_t* p, clap_id id, double* out) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("params.get_value");
        const Param* param = s.find_param(id);
        if (!param || !out) return false;
        *out = param->host_normalized() * s.param_max(*param);
        return true;
    }
    static bool params_to_text(const clap_plugin_t* p, clap_id id, double value, char* out,
                               std::uint32_t capacity) noexcept {
        ClapPlugin& s = self(p);
        const Param* param = s.find_param(id);
        if (!param || !out || capacity == 0) return false;
        // Converts the host value back to normalized before formatting; for example, 3 on a
        // four-step parameter becomes 0.75.
        copy_text(out, capacity, param->normalized_to_text(value / s.param_max(*param)));
        return true;
    }
    static bool params_from_text(const clap_plugin_t* p, clap_id id, const char* text,
                                 double* out) noexcept {
        ClapPlugin& s = self(p);
        const Param* param = s.find_param(id);
        if (!param || !text || !out) return false;
        const auto n = param->text_to_normalized(text);
        // Text the parameter cannot parse gives false, and *out is left alone.
        if (!n) return false;
        *out = *n * s.param_max(*param);
        return true;
    }
    static void params_flush(const clap_plugin_t* p, const clap_input_events_t* in,
                             const clap_output_events_t* out) noexcept {
        self(p).flush(in, out);
    }

    // clap.state
    static bool state_save(const clap_plugin_t* p, const clap_ostream_t* stream) noexcept {
        return stream && self(p).save(*stream);
    }
    static bool state_load(const clap_plugin_t* p, const clap_istream_t* stream) noexcept {
        return stream && self(p).load(*stream);
    }

    // clap.latency, clap.tail
    static std::uint32_t latency_get(const clap_plugin_t* p) noexcept {
        ClapPlugin& s = self(p);
        s.check_main_thread("latency.get");
        // Once the plug-in has been activated, a host that reads the latency knows it, so
        // announce_latency then sends no notice for this value.
        if (s.last_activation_) s.host_known_latency_ = s.latency_;
        return s.latency_;
    }
    static std::uint32_t tail_get(const clap_plugin_t* p) noexcept {
        // UINT32_MAX is CLAP's infinite tail; the flag is set by any processed block and cleared
        // by start_processing, so the tail is reported as 0 until audio has run.
        return self(p).tail_infinite_.load(std::memory_order_relaxed) ? UINT32_MAX : 0;
    }

    // clap.render: both modes are taken and change nothing.
    static bool render_hard_realtime(const clap_plugin_t*) noexcept { return false; }
    static bool render_set(const clap_plugin_t*, clap_plugin_render_mode mode) noexcept {
        // Any other mode value is refused.
        return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    }

    // clap.remote-controls/2: no pages.
    static std::uint32_t remote_count(const clap_plugin_t*) noexcept { return 0; }
    static bool remote_get(const clap_plugin_t*, std::uint32_t,
                           clap_remote_controls_page_t*) noexcept {
        return false;
    }
};

namespace {

// Static tables handed out by get_extension; the functions find their instance through the plug-in
// pointer, so one table serves every instance.
constexpr clap_plugin_audio_ports_t kAudioPorts{&ClapCalls::ports_count, &ClapCalls::ports_get};
constexpr clap_plugin_audio_ports_config_t kAudioPortsConfig{
    &ClapCalls::configs_count, &ClapCalls::configs_get, &ClapCalls::configs_select};
constexpr clap_plugin_params_t kParams{&ClapCalls::params_count,     &ClapCalls::params_info,
                                       &ClapCalls::params_value,     &ClapCalls::params_to_text,
                                       &ClapCalls::params_from_text, &ClapCalls::params_flush};
constexpr clap_plugin_state_t kState{&ClapCalls::state_save, &ClapCalls::state_load};
constexpr clap_plugin_latency_t kLatency{&ClapCalls::latency_get};
constexpr clap_plugin_tail_t kTail{&ClapCalls::tail_get};
constexpr clap_plugin_render_t kRender{&ClapCalls::render_hard_realtime, &ClapCalls::render_set};
constexpr clap_plugin_remote_controls_t kRemoteControls{&ClapCalls::remote_count,
                                                        &ClapCalls::remote_get};

}  // namespace

// params_ is read from plugin_, so plugin_ has to be constructed before it.
ClapPlugin::ClapPlugin(const clap_host_t* host, const PluginExport& exp)
    : host_(host),
      descriptor_(exp.descriptor()),
      configs_(exp.audio_configs()),
      plugin_(exp.create()),
      params_(plugin_->parameter_list()) {
    // Calls index configs_[config_index_] without a bounds check, so at least one configuration
    // must exist.
    FW_INVARIANT(!configs_.empty(), "a plug-in offers no audio configuration");
    for (std::size_t i = 0; i < params_.size(); ++i) {
        // Builds the host-id-to-index map; a second parameter with the same hash would make one of
        // them unreachable, so this stops on it.
        const bool unique = index_by_id_.emplace(param_hash(params_[i].id), i).second;
        FW_INVARIANT(unique, "two parameter ids hash to the same number");
    }
    // The context is shared with the plug-in, which may keep it past the window's life.
    gui_context_ = std::make_shared<Gui>(*this);
    plugin_->set_gui_context(gui_context_);
    // An editor is optional; without one gui_ stays empty and get_extension offers none of the GUI
    // extensions.
    if (auto editor = plugin_->editor()) gui_ = std::make_unique<ClapGui>(host, std::move(editor));
    clap_.desc = descriptor_.get();
    // Lets self() find this object from the C table.
    clap_.plugin_data = this;
    clap_.init = &ClapCalls::init;
    clap_.destroy = &ClapCalls::destroy;
    clap_.activate = &ClapCalls::activate;
    clap_.deactivate = &ClapCalls::deactivate;
    clap_.start_processing = &ClapCalls::start_processing;
    clap_.stop_processing = &ClapCalls::stop_processing;
    clap_.reset = &ClapCalls::reset;
    clap_.process = &ClapCalls::process;
    clap_.get_extension = &ClapCalls::get_extension;
    clap_.on_main_thread = &ClapCalls::on_main_thread;
}

ClapPlugin::~ClapPlugin() {
    // The window closes before anything it draws goes; the plug-in may hold the context.
    gui_.reset();
    plugin_.reset();
}

template <class T>
const T* ClapPlugin::host_extension(const char* id) const {
    // Host extensions may be asked for only from init on, and a host without get_extension simply
    // has none.
    if (!host_ || !host_->get_extension) return nullptr;
    return static_cast<const T*>(host_->get_extension(host_, id));
}

bool ClapPlugin::init() {
    host_thread_check_ = host_extension<clap_host_thread_check_t>(CLAP_EXT_THREAD_CHECK);
    // The checker is kept only if both functions exist, so the check functions can call either one
    // without testing it.
    if (host_thread_check_ &&
        (!host_thread_check_->is_main_thread || !host_thread_check_->is_audio_thread)) {
        host_thread_check_ = nullptr;
    }
    host_params_ = host_extension<clap_host_params_t>(CLAP_EXT_PARAMS);
    host_latency_ = host_extension<clap_host_latency_t>(CLAP_EXT_LATENCY);
    host_gui_ = host_extension<clap_host_gui_t>(CLAP_EXT_GUI);
    // The GUI asks for its own host extensions, which is allowed only from this point on.
    if (gui_) gui_->attach_host();
    check_main_thread("init");
    return true;
}

// A host that calls on the wrong thread is told in the log; the call still goes ahead.
void ClapPlugin::check_main_thread(const char* call) const {
    if (host_thread_check_ && !host_thread_check_->is_main_thread(host_)) {
        char message[160];
        std::snprintf(message, sizeof message, "The host called %s off the main thread", call);
        log(LogLevel::Error, message);
    }
}

void ClapPlugin::check_audio_thread(const char* call) const {
    if (host_thread_check_ && !host_thread_check_->is_audio_thread(host_)) {
        char message[160];
        std::snprintf(message, sizeof message, "The host called %s off the audio thread", call);
        log(LogLevel::Error, message);
    }
}

// Top of the host's scale for a parameter: its step count, or 1 for a continuous parameter, so 0
// steps never becomes a zero range.
std::uint32_t ClapPlugin::param_max(const Param& p) const {
    return std::max<std::uint32_t>(p.step_count(), 1);
}

// Returns nullptr for ids that no parameter hashes to, and every caller treats that as an unknown
// parameter.
const Param* ClapPlugin::find_param(clap_id id) const {
    const auto it = index_by_id_.find(id);
    return it == index_by_id_.end() ? nullptr : params_[it->second].param;
}

bool ClapPlugin::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    check_main_thread("activate");
    // A second activate without deactivate is refused.
    if (active_) return false;
    const BufferConfig buffer{static_cast<float>(sample_rate), min_frames, max_frames};
    InitContext context;
    bool ok = false;
    {
        // Initialization runs under the mutex that process, reset and load also take, so none of
        // them can run on the plug-in at the same time.
        std::lock_guard lock(mutex_);
        ok = plugin_->initialize(configs_[config_index_], buffer, context);
    }
    if (!ok) return false;
    // A plug-in that does not report a latency keeps the previous value, which starts at whatever
    // latency_ is initialized to.
    if (context.latency()) latency_ = *context.latency();
    // Kept so that a state load can re-initialize with the same configuration and buffer sizes.
    last_activation_ = {config_index_, buffer};
    active_ = true;
    // This runs after active_ is set, so the notice path is taken with the plug-in already active.
    announce_latency(true);
    return true;
}

void ClapPlugin::deactivate() {
    check_main_thread("deactivate");
    // Under the mutex, the flag changes only once no initialize, reset or process call holds the
    // plug-in.
    std::lock_guard lock(mutex_);
    active_ = false;
}

bool ClapPlugin::start_processing() {
    check_audio_thread("start_processing");
    {
        std::lock_guard lock(mutex_);
        // Flush-to-zero stays on for the reset, as it does for process, so the plug-in's code runs
        // in the same floating-point mode each time.
        ScopedFlushToZero ftz;
        plugin_->reset();
    }
    // The tail stays 0 until the first block after this start has been processed.
    tail_infinite_.store(false, std::memory_order_relaxed);
    processing_.store(true, std::memory_order_relaxed);
    return true;
}

void ClapPlugin::stop_processing() {
    check_audio_thread("stop_processing");
    processing_.store(false, std::memory_order_relaxed);
}

void ClapPlugin::reset() {
    check_audio_thread("reset");
    std::lock_guard lock(mutex_);
    ScopedFlushToZero ftz;
    plugin_->reset();
}

// Called from activate (inside_activate true) or after a state load (false). For example, the
// first activate with 64 samples stores 64 and sends nothing; a later activate with 128 stores 128
// and then calls changed(). A load that changes the latency while active asks for a restart, and
// the activate that follows sends the notice.
void ClapPlugin::announce_latency(bool inside_activate) {
    // A host that reads the latency after activating needs no notice for the first one.
    if (!host_known_latency_) host_known_latency_ = latency_;
    if (host_known_latency_ == latency_) return;
    if (inside_activate) {
        // Recorded first: a host may restart the plug-in inside the notice.
        host_known_latency_ = latency_;
        if (host_latency_ && host_latency_->changed) host_latency_->changed(host_);
    } else if (active_ && host_->request_restart) {
        // Hosts accept a latency notice only inside activate: the re-activation announces it.
        host_->request_restart(host_);
    }
}

// No parameter has per-voice values, so an event's note id, port, channel and key do not matter:
// hosts fill them in differently (some send note id 0).
void ClapPlugin::handle_event(const clap_event_header_t& e) {
    // Events outside the core space are ignored.
    if (e.space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    // The size check makes sure the event really has the layout it is cast to.
    if (e.type == CLAP_EVENT_PARAM_VALUE && e.size >= sizeof(clap_event_param_value_t)) {
        const auto& v = reinterpret_cast<const clap_event_param_value_t&>(e);
        if (Param* p = const_cast<Param*>(find_param(v.param_id))) {
            // Host values arrive on the 0..max scale; for example, 2 on a four-step parameter sets
            // 0.5.
            p->set_normalized(v.value / param_max(*p));
        }
    } else if (e.type == CLAP_EVENT_PARAM_MOD && e.size >= sizeof(clap_event_param_mod_t)) {
        const auto& m = reinterpret_cast<const clap_event_param_mod_t&>(e);
        if (Param* p = const_cast<Param*>(find_param(m.param_id))) {
            // Modulation amounts are scaled by the same max, so they become a normalized offset.
            p->set_modulation(static_cast<float>(m.amount / param_max(*p)));
        }
    }
}

// Each value takes effect the first time a call sees it. Its report stays queued, first in line,
// until a call brings an output list that takes it: the edits are the user's, whatever the host.
void ClapPlugin::send_gestures(const clap_output_events_t* out, std::uint32_t time) {
    // First pass: apply each queued value not yet applied and not yet seen by a call, and record
    // the host-scale value it actually took. Begin and End, and values the editor applied while
    // inactive, are only skipped.
    while (GestureEvent* g = gestures_.next_unread()) {
        if (g->kind != GestureEvent::Kind::Value || g->applied) continue;
        Param& param = *params_[g->param_index].param;
        param.set_normalized(g->normalized);
        g->host_value = param.host_normalized() * param_max(param);
    }
    // Without a usable output list the reports stay queued, but the values have already taken
    // effect.
    if (!out || !out->try_push) return;
    while (const GestureEvent* g = gestures_.front()) {
        // Stops at the first event the host refuses, so the reports keep their order and are
        // retried at the next call.
        if (!report_gesture(*out, *g, param_hash(params_[g->param_index].id), time)) return;
        gestures_.drop_front();
    }
}

void ClapPlugin::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    // CLAP runs flush on the audio thread while active and on the main thread otherwise, so the
    // check matches the state.
    if (active_) {
        check_audio_thread("params.flush");
    } else {
        check_main_thread("params.flush");
    }
    // A missing list or size function counts as no events.
    const std::uint32_t count = in && in->size ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const clap_event_header_t* e = in->get(in, i)) handle_event(*e);
    }
    // A flush has no block, so reports are stamped at time 0.
    send_gestures(out, 0);
}

std::uint32_t ClapPlugin::main_input_channels() const {
    return configs_[config_index_].main_input_channels;
}

// Copies the main input into the main output, then runs the plug-in in place on the output in
// pieces split at events.
clap_process_status ClapPlugin::process(const clap_process_t& p) {
    check_audio_thread("process");
    if (!active_) return CLAP_PROCESS_ERROR;
    ScopedFlushToZero ftz;
    const std::uint32_t frames = p.frames_count;
    const clap_input_events_t* in = p.in_events;
    const std::uint32_t count = in && in->size ? in->size(in) : 0;
    const auto event = [&](std::uint32_t i) { return in->get(in, i); };

    // Output channel pointers for the whole block; channel_count stays 0 when there is no usable
    // output.
    float* channels[kMaxChannels] = {};
    std::uint32_t channel_count = 0;
    if (frames > 0 && p.audio_outputs_count > 0 && p.audio_outputs && p.audio_outputs[0].data32) {
        clap_audio_buffer_t& out = p.audio_outputs[0];
        // Every channel in range is written below, so no channel is marked constant.
        out.constant_mask = 0;
        // Never more than the host's buffer, the channel cap or the activated configuration's
        // outputs; for example, a host with 2 channels, a configuration with 1 output and the cap
        // of 32 gives 1.
        channel_count = std::min({out.channel_count, kMaxChannels,
                                  configs_[last_activation_->first].main_output_channels});
        const clap_audio_buffer_t* input =
            p.audio_inputs_count > 0 && p.audio_inputs ? &p.audio_inputs[0] : nullptr;
        // A null channel inside the array makes the output a missing buffer: nothing is
        // written to it, and the plug-in is skipped as for a block without output.
        for (std::uint32_t c = 0; c < channel_count; ++c) {
            // The loop continues after zeroing the count, but its bound is now 0, so it ends at
            // once.
            if (!out.data32[c]) channel_count = 0;
        }
        for (std::uint32_t c = 0; c < channel_count; ++c) {
            channels[c] = out.data32[c];
            const float* src =
                input && input->data32 && c < input->channel_count ? input->data32[c] : nullptr;
            // Missing or shorter input channels are filled with silence.
            if (!src) {
                std::fill_n(channels[c], frames, 0.0f);
            } else if (src != channels[c]) {
                std::memcpy(channels[c], src, sizeof(float) * frames);
            }
        }
    }

    std::uint32_t next = 0;
    // Without audio to process, every event still takes effect; reports go out only for a block
    // with frames.
    if (frames == 0 || channel_count == 0) {
        for (; next < count; ++next) {
            if (const clap_event_header_t* e = event(next)) handle_event(*e);
        }
        if (frames > 0) send_gestures(p.out_events, 0);
        return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
    }

    // One Error in any piece makes the whole block an error; otherwise the last piece decides
    // between CONTINUE and CONTINUE_IF_NOT_QUIET.
    clap_process_status result = CLAP_PROCESS_CONTINUE;
    std::uint32_t start = 0;
    while (start < frames) {
        // Whatever order the host sends: an event stamped before this piece is due now, and
        // the piece ends at the next splitting event, which is stamped past `start`. Events
        // that do not split the block change nothing, so they never hold the others back.
        const clap_event_header_t* split = nullptr;
        // Trace, for 256 frames with value events at 64 and 200: the 64 event splits, giving the
        // piece 0..64; at start 64 it is handled, and the 200 event splits, giving 64..200; at
        // start 200 it is handled, and the last piece is 200..256. An event at time 0 is applied
        // before the first piece.
        for (; next < count; ++next) {
            const clap_event_header_t* e = event(next);
            if (e && splits_block(*e) && e->time > start) {
                split = e;
                break;
            }
            if (e) handle_event(*e);
        }
        // A split stamped past the block is clamped to its end; the event itself is then handled
        // by the loop after this one.
        const std::uint32_t end = split ? std::min(split->time, frames) : frames;
        float* piece[kMaxChannels];
        for (std::uint32_t c = 0; c < channel_count; ++c) piece[c] = channels[c] + start;
        // The plug-in sees each piece as a buffer starting start frames into the output.
        Buffer buffer{piece, channel_count, end - start};
        ProcessStatus status;
        {
            std::lock_guard lock(mutex_);
            status = plugin_->process(buffer);
        }
        // Any processed piece marks the tail as infinite for tail_get.
        tail_infinite_.store(true, std::memory_order_relaxed);
        if (status == ProcessStatus::Error) {
            result = CLAP_PROCESS_ERROR;
        } else if (result != CLAP_PROCESS_ERROR) {
            result = status == ProcessStatus::KeepAlive ? CLAP_PROCESS_CONTINUE
                                                        : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
        }
        // Reports are stamped at the piece's end, kept inside the block; for example, end 256 of
        // 256 frames gives 255.
        send_gestures(p.out_events, std::min(end, frames - 1));
        start = end;
    }
    // Events stamped at or past the block's end still take effect.
    for (; next < count; ++next) {
        if (const clap_event_header_t* e = event(next)) handle_event(*e);
    }
    return result;
}

// Serializes the descriptor's version, the parameter values and the plug-in's own fields into a
// document, then writes it through the host stream.
bool ClapPlugin::save(const clap_ostream_t& stream) {
    check_main_thread("state.save");
    if (!stream.write) return false;
    const auto document =
        save_state_document(descriptor_.descriptor().version, params_, plugin_->save_fields());
    if (!document) return false;
    // The adapter carries the stream as an untyped context, which is why const is cast away; the
    // callback only calls the host's write.
    const OutStream out{const_cast<clap_ostream_t*>(&stream),
                        [](void* ctx, const void* data, std::uint64_t size) {
                            auto* s = static_cast<const clap_ostream_t*>(ctx);
                            return s->write(s, data, size);
                        }};
    return write_state_stream(out, *document);
}

// Reads the whole state text before changing anything, so a stream error leaves the plug-in as it
// was.
bool ClapPlugin::load(const clap_istream_t& stream) {
    check_main_thread("state.load");
    if (!stream.read) return false;
    const InStream in{const_cast<clap_istream_t*>(&stream),
                      [](void* ctx, void* data, std::uint64_t size) {
                          auto* s = static_cast<const clap_istream_t*>(ctx);
                          return s->read(s, data, size);
                      }};
    const auto text = read_state_stream(in);
    if (!text) return false;
    // What a refused re-initialisation puts back, so a failed load changes nothing.
    const auto values_before = saved_params(params_);
    const Fields fields_before = plugin_->save_fields();
    // The editor window's size is part of what is restored when the new state cannot be
    // initialized.
    const auto window = plugin_->editor_window();
    const WindowSize size_before = window ? window->size() : WindowSize{};
    const auto fields = load_state_document(*text, params_);
    // A document that does not load stops the call before load_fields runs.
    if (!fields) return false;
    plugin_->load_fields(*fields);

    // If the plug-in has been activated at least once, it is re-initialized with the last
    // activation's configuration and buffer sizes so that the new state takes effect.
    if (last_activation_) {
        InitContext context;
        bool ok = false;
        {
            std::lock_guard lock(mutex_);
            ok = plugin_->initialize(configs_[last_activation_->first], last_activation_->second,
                                     context);
            if (ok) {
                ScopedFlushToZero ftz;
                // The reset clears state built under the old settings; it runs under the same
                // lock, so process cannot see the plug-in between initialize and reset.
                plugin_->reset();
            }
        }
        if (!ok) {
            // Restores the parameter values, fields and window size taken before the load, so the
            // refused state leaves no trace.
            apply_saved_params(values_before, params_);
            plugin_->load_fields(fields_before);
            if (window) window->set_size(size_before);
            return false;
        }
        if (context.latency()) latency_ = *context.latency();
        // Not inside activate: a changed latency is announced by asking for a restart.
        announce_latency(false);
    }
    // The host rereads every parameter value, since the load changed them behind its back.
    if (host_params_ && host_params_->rescan) host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
    // The loaded state may have changed the window size; an open editor asks the host to match it.
    if (window && window->is_open() && host_gui_ && host_gui_->request_resize) {
        const WindowSize size = window->size();
        host_gui_->request_resize(host_, size.width, size.height);
    }
    return true;
}

const void* ClapPlugin::get_extension(const char* id) const {
    const std::string_view ext(id);
    if (ext == CLAP_EXT_AUDIO_PORTS) return &kAudioPorts;
    if (ext == CLAP_EXT_AUDIO_PORTS_CONFIG) return &kAudioPortsConfig;
    if (ext == CLAP_EXT_PARAMS) return &kParams;
    if (ext == CLAP_EXT_STATE) return &kState;
    if (ext == CLAP_EXT_LATENCY) return &kLatency;
    if (ext == CLAP_EXT_TAIL) return &kTail;
    if (ext == CLAP_EXT_RENDER) return &kRender;
    // Both the current and the compat id get the same empty table.
    if (ext == CLAP_EXT_REMOTE_CONTROLS || ext == CLAP_EXT_REMOTE_CONTROLS_COMPAT) {
        return &kRemoteControls;
    }
    // GUI extensions are offered only when the plug-in has an editor; the timer and fd tables may
    // still be nullptr on a platform that does not use them.
    if (gui_) {
        if (ext == CLAP_EXT_GUI) return ClapGui::gui_extension();
        if (ext == CLAP_EXT_TIMER_SUPPORT) return ClapGui::timer_extension();
        if (ext == CLAP_EXT_POSIX_FD_SUPPORT) return ClapGui::fd_extension();
    }
    return nullptr;
}

namespace {

// Each exported plug-in gets one factory, which lives in the map in entry_get_factory.
struct Factory {
    clap_plugin_factory_t clap;  // first, so the host's pointer is the Factory's
    const PluginExport* exp;
    ClapDescriptor descriptor;
};

// Each factory offers exactly one plug-in.
std::uint32_t factory_count(const clap_plugin_factory_t*) noexcept {
    return 1;
}

const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t* f,
                                                   std::uint32_t index) noexcept {
    // The host's factory pointer is the address of the first member, so the cast gets back to the
    // whole Factory.
    return index == 0 ? reinterpret_cast<const Factory*>(f)->descriptor.get() : nullptr;
}

const clap_plugin_t* factory_create(const clap_plugin_factory_t* f, const clap_host_t* host,
                                    const char* id) noexcept {
    const auto* factory = reinterpret_cast<const Factory*>(f);
    // The id has to match this factory's descriptor exactly; a null host or id is refused.
    if (!host || !id || factory->descriptor.descriptor().id != id) return nullptr;
    // Hosts that report a CLAP major version below 1 are refused.
    if (host->clap_version.major < 1) return nullptr;
    // The instance owns itself from here on and is freed by the destroy entry point.
    return (new ClapPlugin(host, *factory->exp))->clap();
}

}  // namespace

ClapGui* clap_gui_of(const clap_plugin_t* plugin, const char* call) {
    // A null plug-in or missing instance gives nullptr; otherwise the instance's gui(), which is
    // nullptr when there is no editor.
    if (!plugin || !plugin->plugin_data) return nullptr;
    self(plugin).check_main(call);
    return self(plugin).gui();
}

bool entry_init(const char*) noexcept {
    // The logger and fatal handler are installed before any instance can be created.
    install_logger();
    install_fatal_handler();
    return true;
}

// Nothing is released at deinit; the factories stay for the life of the process.
void entry_deinit() noexcept {}

const void* entry_get_factory(const char* factory_id, const PluginExport& exp) noexcept {
    // Only the plug-in factory is provided; any other id gives nullptr.
    if (!factory_id || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
    // One factory per exported plug-in, kept for the life of the process.
    static std::mutex mutex;
    // Keyed by the export's address, so repeated calls for the same export return the same factory
    // pointer.
    static std::map<const PluginExport*, std::unique_ptr<Factory>> factories;
    // The lock guards the map when a host asks from more than one thread.
    std::lock_guard lock(mutex);
    auto& factory = factories[&exp];
    if (!factory) {
        factory.reset(new Factory{{&factory_count, &factory_descriptor, &factory_create},
                                  &exp,
                                  ClapDescriptor(exp.descriptor())});
    }
    return &factory->clap;
}

}  // namespace fw
