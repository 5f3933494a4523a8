/*
 * Drives the CLAP entry generated for a small recording plug-in through fake hosts, checking what
 * the framework does between host and plug-in. The tests cover the factory and descriptor,
 * parameter reports, splitting of audio blocks at events and passing editor edits to the host.
 * They also cover latency notices, state save and load, audio port configurations, hosts that
 * restart inside callbacks, malformed process calls and thread checks. Each instance comes from
 * the factory: the plug-in writes into the global Recorder the test sets, and the factory hands
 * back the concrete instance through g_last_plugin.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "death_regex.h"
#include "framework/clap_entry.h"
#include "framework/param_id.h"
#include "test_env.h"

namespace fw {
namespace {

// A small plug-in that records what the framework does to it.
struct Recorder {
    // One call to process: its frame count and the gain the plug-in saw in force.
    struct Piece {
        std::uint32_t frames;
        float gain;
    };
    std::vector<Piece> pieces;
    int initializes = 0;
    int resets = 0;
    std::uint32_t channels = 0;
};
// The factory builds the plug-in with no arguments, so it finds its recorder through this global.
// A test must set it before anything can initialise or process.
Recorder* g_recorder = nullptr;

class FakePlugin final : public Plugin {
  public:
    // The ids are hashed with param_hash to give the CLAP parameter ids, and the third member is
    // reported to the host as the parameter's module.
    ParamList parameter_list() override {
        return {{"gain", &gain, ""}, {"mode", &mode, "Group"}, {"bypass", &bypass, ""}};
    }
    Fields save_fields() const override { return {{"k", "v"}}; }
    // A missing key loads as empty text, so "v" in `loaded` shows that a load reached the plug-in.
    void load_fields(const Fields& f) override { loaded = f.count("k") ? f.at("k") : ""; }
    bool initialize(const AudioConfig& audio, const BufferConfig& buffer,
                    InitContext& context) override {
        ++g_recorder->initializes;
        // Refuses a gain above 0.9 and any rate other than 48 or 96 kHz, which lets tests make
        // activate and state loads fail on purpose.
        if (gain.value() > 0.9f || (buffer.sample_rate != 48000 && buffer.sample_rate != 96000)) {
            return false;
        }
        g_recorder->channels = audio.main_input_channels;
        // Latency is 100 frames at 48 kHz or 200 at 96 kHz, plus the mode's index: mode 1 at 96
        // kHz gives 201.
        context.set_latency((buffer.sample_rate == 48000 ? 100 : 200) +
                            static_cast<std::uint32_t>(mode.index()));
        return true;
    }
    ProcessStatus process(Buffer& b) override {
        g_recorder->pieces.push_back({b.frames, gain.value()});
        for (std::uint32_t c = 0; c < b.channel_count; ++c) {
            // Doubles every sample of the buffers the framework hands over, so inputs of 1 come
            // out as 2.
            for (std::uint32_t i = 0; i < b.frames; ++i) b.channels[c][i] *= 2.0f;
        }
        // Keep-alive is what makes the tail read UINT32_MAX after a block.
        return ProcessStatus::KeepAlive;
    }
    void reset() override { ++g_recorder->resets; }
    void set_gui_context(std::shared_ptr<GuiContext> c) override { gui = std::move(c); }

    FloatParam gain{{.name = "Gain", .range = Range::linear(0, 1), .default_value = 0.5f}};
    // The first text of each entry is shown to the host, and the second is what a saved state
    // stores: index 2 shows as "C", and index 0 saves as "a".
    EnumParam mode{"Mode", {{"A", "a"}, {"B", "b"}, {"C", "c"}}, 0};
    // Reported to the host with the bypass flag.
    BoolParam bypass{"Bypass", false, true};
    std::shared_ptr<GuiContext> gui;
    std::string loaded;
};

// Set by the factory's create lambda, so a test can reach the concrete instance behind a
// clap_plugin_t.
FakePlugin* g_last_plugin = nullptr;

const PluginExport kExport{[] {
                               return Descriptor{.id = "org.example.fake",
                                                 .name = "Fake",
                                                 .version = "1.0.0",
                                                 .features = {"audio-effect", "stereo"}};
                           },
                           [] {
                               // Two audio configurations, stereo and then mono; the host sees the
                               // second one named Mono.
                               return std::vector<AudioConfig>{{2, 2, ""}, {1, 1, ""}};
                           },
                           []() -> std::unique_ptr<Plugin> {
                               auto p = std::make_unique<FakePlugin>();
                               g_last_plugin = p.get();
                               return p;
                           }};

using Entry = ClapEntry<kExport>;

// A host that offers the extensions it is told to and counts what the plug-in asks of it.
struct FakeHost {
    // When turned off, get_extension refuses everything, giving a host with no extensions at all.
    bool offer_extensions = true;
    int latency_changed = 0;
    int restarts = 0;
    int rescans = 0;
    int flush_requests = 0;
    // Every rescan the plug-in asks for must be of values only. Clear does nothing, and each
    // request_flush is counted.
    clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags) {
                                  EXPECT_EQ(flags, CLAP_PARAM_RESCAN_VALUES);
                                  ++self(h).rescans;
                              },
                              [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                              [](const clap_host_t* h) { ++self(h).flush_requests; }};
    clap_host_latency_t latency{[](const clap_host_t* h) { ++self(h).latency_changed; }};
    // request_restart is counted; request_process and request_callback do nothing.
    clap_host_t clap{CLAP_VERSION_INIT,
                     this,
                     "test host",
                     "",
                     "",
                     "1",
                     [](const clap_host_t* h, const char* id) -> const void* {
                         FakeHost& s = self(h);
                         if (!s.offer_extensions) return nullptr;
                         if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &s.params;
                         if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &s.latency;
                         return nullptr;
                     },
                     [](const clap_host_t* h) { ++self(h).restarts; },
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {}};

    static FakeHost& self(const clap_host_t* h) { return *static_cast<FakeHost*>(h->host_data); }
};

// Holds events as raw byte copies and exposes them both as a CLAP input list and as an output
// list. `in` and `out` hold `this`, so an EventList must not be copied or moved once in use.
struct EventList {
    std::vector<std::vector<std::uint8_t>> events;
    std::size_t capacity = SIZE_MAX;  // as an output list: past this many, try_push refuses
    template <class E>
    void add(const E& e) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&e);
        // Copies sizeof e bytes, so the header's own size field must match; value_event sets it
        // that way.
        events.emplace_back(b, b + sizeof e);
    }
    clap_input_events_t in{
        this,
        [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->events.size());
        },
        [](const clap_input_events_t* l, std::uint32_t i) {
            return reinterpret_cast<const clap_event_header_t*>(
                static_cast<EventList*>(l->ctx)->events[i].data());
        }};
    clap_output_events_t out{this, [](const clap_output_events_t* l, const clap_event_header_t* e) {
                                 auto& self = *static_cast<EventList*>(l->ctx);
                                 // Refusing a push lets a test play a host whose output list is
                                 // full.
                                 if (self.events.size() >= self.capacity) return false;
                                 const auto* b = reinterpret_cast<const std::uint8_t*>(e);
                                 // Copies header.size bytes, since the event's size field gives
                                 // its full length.
                                 self.events.emplace_back(b, b + e->size);
                                 return true;
                             }};
    const clap_event_header_t& at(std::size_t i) const {
        return *reinterpret_cast<const clap_event_header_t*>(events[i].data());
    }
};

// A core-space parameter value event at `time` for the hashed id. A note_id of -1 is CLAP's
// wildcard and applies to every voice.
clap_event_param_value_t value_event(std::uint32_t time, const char* id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = param_hash(id);
    e.note_id = -1;
    e.value = value;
    return e;
}

class ClapPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_recorder = &recorder;
        ASSERT_TRUE(Entry::entry.init("/x/fake.clap"));
        ASSERT_TRUE(Entry::entry.init("/x/fake.clap"));  // repeated init is harmless
        factory = static_cast<const clap_plugin_factory_t*>(
            Entry::entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_TRUE(factory);
        // Any host extension the plug-in asks for during create and init comes from the fixture's
        // FakeHost.
        plugin = factory->create_plugin(factory, &host.clap, "org.example.fake");
        ASSERT_TRUE(plugin);
        fake = g_last_plugin;
        ASSERT_TRUE(plugin->init(plugin));
    }
    void TearDown() override {
        plugin->destroy(plugin);
        Entry::entry.deinit();
    }
    template <class T>
    const T* ext(const char* id) {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    // One stereo block through separate buffers.
    clap_process_status run(std::vector<float>& in_l, std::vector<float>& out_l, EventList& in,
                            EventList& out, bool in_place = false) {
        // The right input copies the left one, so both channels carry the same data.
        std::vector<float> in_r(in_l), out_r(out_l.size());
        float* ins[2] = {in_l.data(), in_r.data()};
        // In place, the outputs are the input buffers themselves, so the plug-in writes over
        // `in_l`.
        float* outs[2] = {in_place ? in_l.data() : out_l.data(),
                          in_place ? in_r.data() : out_r.data()};
        clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
        clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
        // A steady_time of -1 means the host gives none. There is no transport, and there is one
        // stereo port each way.
        clap_process_t p{
            -1, static_cast<std::uint32_t>(in_l.size()), nullptr, &ib, &ob, 1, 1, &in.in, &out.out};
        return plugin->process(plugin, &p);
    }

    Recorder recorder;
    FakeHost host;
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_t* plugin = nullptr;
    FakePlugin* fake = nullptr;
};

TEST_F(ClapPluginTest, APluginWithoutAnEditorOffersNoGui) {
    // With no editor, the GUI, timer and fd extensions are all withheld.
    EXPECT_EQ(ext<void>(CLAP_EXT_GUI), nullptr);
    EXPECT_EQ(ext<void>(CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_EQ(ext<void>(CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
}

TEST_F(ClapPluginTest, FactoryOffersOnePluginForItsExactId) {
    // Only the exact factory id is served; another version of it is refused.
    EXPECT_EQ(Entry::entry.get_factory("clap.plugin-factory/2"), nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->id, "org.example.fake");
    EXPECT_STREQ(d->features[1], "stereo");
    // The feature list ends with a null after its two entries.
    EXPECT_EQ(d->features[2], nullptr);
    EXPECT_EQ(d->manual_url, nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    // Ids must match exactly, so a trailing space or a prefix gives no plug-in.
    EXPECT_EQ(factory->create_plugin(factory, &host.clap, "org.example.fake "), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, &host.clap, "org.example"), nullptr);
    EXPECT_STREQ(plugin->desc->id, d->id);
}

TEST_F(ClapPluginTest, ReportsParametersNormalised) {
    const auto* params = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_TRUE(params);
    ASSERT_EQ(params->count(plugin), 3u);
    clap_param_info_t info;
    ASSERT_TRUE(params->get_info(plugin, 1, &info));
    EXPECT_EQ(info.id, param_hash("mode"));
    EXPECT_STREQ(info.name, "Mode");
    EXPECT_STREQ(info.module, "Group");
    // The enum's range is reported in indices, 0 to 2, and carries the stepped flag.
    EXPECT_EQ(info.max_value, 2.0);
    EXPECT_EQ(info.flags,
              CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE | CLAP_PARAM_IS_STEPPED);
    ASSERT_TRUE(params->get_info(plugin, 2, &info));
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_BYPASS);
    ASSERT_TRUE(params->get_info(plugin, 0, &info));
    EXPECT_EQ(info.default_value, 0.5);
    EXPECT_FALSE(params->get_info(plugin, 3, &info));
    char text[8];
    ASSERT_TRUE(params->value_to_text(plugin, param_hash("mode"), 2.0, text, sizeof text));
    EXPECT_STREQ(text, "C");
    // A 4-byte buffer holds three characters and the null.
    ASSERT_TRUE(params->value_to_text(plugin, param_hash("gain"), 0.123456, text, 4));
    EXPECT_STREQ(text, "0.1");  // cut to the buffer
    double v = 0;
    ASSERT_TRUE(params->text_to_value(plugin, param_hash("mode"), "B", &v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(params->text_to_value(plugin, param_hash("mode"), "D", &v));
    // An id that hashes to no parameter is refused.
    EXPECT_FALSE(params->get_value(plugin, 12345, &v));
}

TEST_F(ClapPluginTest, SplitsBlocksAtParameterAndTransportEvents) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    const auto* tail = ext<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    EXPECT_EQ(tail->get(plugin), 0u);
    EventList in, out;
    in.add(value_event(0, "gain", 0.1));
    in.add(value_event(10, "gain", 0.2));
    in.add(value_event(10, "gain", 0.3));
    clap_event_note_t note{};
    note.header = {sizeof note, 20, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    in.add(note);
    auto other_space = value_event(30, "gain", 0.9);
    // An event outside the core space is ignored, so gain 0.9 never takes effect.
    other_space.header.space_id = 7;
    in.add(other_space);
    in.add(value_event(40, "gain", 0.4));
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 50, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    in.add(transport);
    std::vector<float> input(64, 1.0f), output(64, 7.0f);
    const std::vector<float> original = input;
    EXPECT_EQ(run(input, output, in, out), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(recorder.pieces.size(), 4u);
    // Traced: the event at 0 applies before any audio, so there is no empty piece, and 0..10 runs
    // at 0.1. Both events at 10 apply, the later 0.3 winning. The note at 20 and the foreign-space
    // event at 30 cause no split, so 10..40 runs at 0.3. Then 40..50 runs at 0.4, and the
    // transport at 50 splits again, leaving 50..64. That gives 10, 30, 10 and 14 frames, adding up
    // to 64.
    const Recorder::Piece expected[] = {{10, 0.1f}, {30, 0.3f}, {10, 0.4f}, {14, 0.4f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.pieces[i].frames, expected[i].frames) << i;
        EXPECT_EQ(recorder.pieces[i].gain, expected[i].gain) << i;
    }
    EXPECT_EQ(input, original);  // separate buffers: the input is untouched
    // The outputs started at 7, so the framework copies the input over them before the plug-in
    // doubles it.
    EXPECT_EQ(output, std::vector<float>(64, 2.0f));
    // After a keep-alive block the tail is reported as infinite.
    EXPECT_EQ(tail->get(plugin), UINT32_MAX);
    EXPECT_TRUE(out.events.empty());
}

TEST_F(ClapPluginTest, ZeroFramesSkipThePluginAndInPlaceWorks) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    EventList in, out;
    in.add(value_event(0, "gain", 0.25));
    std::vector<float> none, none_out;
    // With zero frames the plug-in is not called, but the event still applies, and the status asks
    // the host to continue only if the output is not quiet.
    EXPECT_EQ(run(none, none_out, in, out), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_TRUE(recorder.pieces.empty());
    EXPECT_EQ(fake->gain.value(), 0.25f);
    EXPECT_EQ(ext<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(plugin), 0u);
    std::vector<float> block(16, 1.5f), unused(16);
    EventList empty;
    // The outputs alias the inputs: 1.5 doubles to 3 in the same storage.
    EXPECT_EQ(run(block, unused, empty, out, true), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(block, std::vector<float>(16, 3.0f));
}

TEST_F(ClapPluginTest, EditorGesturesReachTheHostInOrderAfterEachPiece) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    fake->gui->begin_set_parameter(fake->mode);
    fake->gui->set_parameter_normalized(fake->mode, 1.0f);
    fake->gui->end_set_parameter(fake->mode);
    // Each of begin, set and end asks the host for a flush.
    EXPECT_EQ(host.flush_requests, 3);
    EventList in, out;
    in.add(value_event(8, "gain", 0.75));
    std::vector<float> input(32, 0.0f), output(32);
    // The gain event at 8 splits the block, and the held editor events are written after the first
    // piece, at its end time.
    run(input, output, in, out);
    ASSERT_EQ(out.events.size(), 3u);
    const std::uint16_t types[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                   CLAP_EVENT_PARAM_GESTURE_END};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.at(i).type, types[i]);
        EXPECT_EQ(out.at(i).time, 8u);  // after the first piece
    }
    const auto& value = reinterpret_cast<const clap_event_param_value_t&>(out.at(1));
    EXPECT_EQ(value.param_id, param_hash("mode"));
    // Reports carry plain values: normalised 1 on a three-entry enum is index 2.
    EXPECT_EQ(value.value, 2.0);
    EXPECT_EQ(fake->mode.index(), 2);
    // While inactive a flush applies them.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    // While inactive the edit applies at once and waits only for an output list. This flush
    // reports the single value event, with no gesture around it.
    fake->gui->set_parameter_normalized(fake->gain, 0.0f);
    EventList none, flushed;
    ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(plugin, &none.in, &flushed.out);
    EXPECT_EQ(flushed.events.size(), 1u);
    EXPECT_EQ(fake->gain.value(), 0.0f);
}

// What an output list received: each event's type, parameter and (for a value) value.
struct Reported {
    std::uint16_t type;
    clap_id param_id;
    double value;
    // Equality is memberwise, and gestures always carry a value of 0.
    bool operator==(const Reported&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Reported& r) {
        return os << "{type " << r.type << ", param " << r.param_id << ", value " << r.value << "}";
    }
};

// Any event that is not a value event is read as a gesture with value 0; the output lists in these
// tests hold only those three types.
std::vector<Reported> reported(const EventList& out) {
    std::vector<Reported> r;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const clap_event_header_t& e = out.at(i);
        if (e.type == CLAP_EVENT_PARAM_VALUE) {
            const auto& v = reinterpret_cast<const clap_event_param_value_t&>(e);
            r.push_back({e.type, v.param_id, v.value});
        } else {
            r.push_back(
                {e.type, reinterpret_cast<const clap_event_param_gesture_t&>(e).param_id, 0.0});
        }
    }
    return r;
}

// A host that changes a parameter while the plug-in is inactive and flushes with no output list:
// the editor's edits wait for the next flush that brings one, and the host's event acts at once.
TEST_F(ClapPluginTest, InactiveEditsOutliveAFlushWithoutAnOutputList) {
    const auto* params = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    fake->gui->begin_set_parameter(fake->gain);
    fake->gui->set_parameter_normalized(fake->gain, 0.25f);
    fake->gui->set_parameter_normalized(fake->gain, 0.125f);
    fake->gui->end_set_parameter(fake->gain);
    EventList host_change;
    host_change.add(value_event(0, "mode", 1.0));
    // With no output list the host's mode change still applies, while the editor's reports stay
    // queued.
    params->flush(plugin, &host_change.in, nullptr);
    EXPECT_EQ(fake->mode.index(), 1);
    EXPECT_EQ(fake->gain.value(), 0.125f);

    EventList none, out;
    params->flush(plugin, &none.in, &out.out);
    const clap_id gain = param_hash("gain");
    const std::vector<Reported> expected = {{CLAP_EVENT_PARAM_GESTURE_BEGIN, gain, 0.0},
                                            {CLAP_EVENT_PARAM_VALUE, gain, 0.25},
                                            {CLAP_EVENT_PARAM_VALUE, gain, 0.125},
                                            {CLAP_EVENT_PARAM_GESTURE_END, gain, 0.0}};
    // Both set values are reported in order inside one gesture, though only the last one is in
    // force.
    EXPECT_EQ(reported(out), expected);
    EXPECT_EQ(fake->mode.index(), 1);
    EXPECT_EQ(fake->gain.value(), 0.125f);
    EventList again;
    params->flush(plugin, &none.in, &again.out);
    EXPECT_TRUE(again.events.empty());  // each report reaches the host once
}

// While active, an edit's value takes effect at the first call that sees it, and its report
// waits, first in line, for a call whose output list takes it, however the first call fell short.
TEST_F(ClapPluginTest, ActiveEditsWaitForAnOutputListThatTakesThem) {
    enum class Call { Flush, Process };
    // A marker for passing no list at all, kept apart from SIZE_MAX, the default capacity that
    // means unlimited.
    constexpr std::size_t kNoList = SIZE_MAX - 1;
    struct Case {
        const char* name;
        Call call;
        std::size_t taken;  // how many events the first call's list takes, or kNoList
    };
    // Each row makes the first call fall short in a different way. Whatever reports that call
    // could not take must come complete and in order in the second flush.
    const Case table[] = {
        {"flush without an output list", Call::Flush, kNoList},
        {"process without out_events", Call::Process, kNoList},
        {"flush into a full list", Call::Flush, 0},
        {"process into a full list", Call::Process, 0},
        {"process into a list that takes one", Call::Process, 1},
        {"flush into a list that takes two", Call::Flush, 2},
    };
    const auto* params = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    const clap_id gain = param_hash("gain");
    const std::vector<Reported> edit = {{CLAP_EVENT_PARAM_GESTURE_BEGIN, gain, 0.0},
                                        {CLAP_EVENT_PARAM_VALUE, gain, 0.25},
                                        {CLAP_EVENT_PARAM_GESTURE_END, gain, 0.0}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // Reset each round, so the edit is always a change from 0.5 to 0.25.
        fake->gain.set_plain(0.5f);
        fake->gui->begin_set_parameter(fake->gain);
        fake->gui->set_parameter_normalized(fake->gain, 0.25f);
        fake->gui->end_set_parameter(fake->gain);
        EXPECT_EQ(fake->gain.value(), 0.5f);  // active: nothing changes before a call

        EventList none, first;
        // With kNoList no list is passed at all, so the capacity set here has no effect.
        first.capacity = c.taken;
        const clap_output_events_t* out = c.taken == kNoList ? nullptr : &first.out;
        if (c.call == Call::Flush) {
            params->flush(plugin, &none.in, out);
        } else {
            std::vector<float> left(16, 1.0f), right(16, 1.0f);
            float* channels[2] = {left.data(), right.data()};
            clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
            // Inputs and outputs share storage: an in-place block.
            clap_process_t block{-1, 16, nullptr, &buffer, &buffer, 1, 1, &none.in, out};
            plugin->process(plugin, &block);
        }
        EXPECT_EQ(fake->gain.value(), 0.25f);

        // The host sets the value again before it hears of the edit: the held report must not
        // apply the edit a second time.
        EventList host_change, second;
        host_change.add(value_event(0, "gain", 0.75));
        params->flush(plugin, &host_change.in, &second.out);
        EXPECT_EQ(fake->gain.value(), 0.75f);

        std::vector<Reported> all = reported(first);
        const std::vector<Reported> rest = reported(second);
        // A list that takes one gets only the gesture begin, and one that takes two gets begin and
        // value, leaving the end for the second flush.
        EXPECT_EQ(all.size(), c.taken == kNoList ? 0 : c.taken);
        all.insert(all.end(), rest.begin(), rest.end());
        // Joined, the two lists give exactly one begin, one value and one end.
        EXPECT_EQ(all, edit);
    }
}

TEST_F(ClapPluginTest, LatencyIsAnnouncedInsideActivateWhenItChanges) {
    const auto* latency = ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    // The fake refuses 44.1 kHz, so activate fails and nothing is announced.
    EXPECT_FALSE(plugin->activate(plugin, 44100, 1, 64));  // refused: nothing changes
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    // The host reads the first latency after activating: nothing to announce.
    EXPECT_EQ(host.latency_changed, 0);
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(host.latency_changed, 0);  // unchanged
    plugin->deactivate(plugin);
    // 100 frames at 48 kHz become 200 at 96 kHz: this is the one change, and it is announced once,
    // inside activate.
    ASSERT_TRUE(plugin->activate(plugin, 96000, 1, 64));
    EXPECT_EQ(host.latency_changed, 1);
    EXPECT_EQ(latency->get(plugin), 200u);
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 96000, 1, 64));
    EXPECT_EQ(host.latency_changed, 1);
    // A latency change during activate is announced, not handled through a restart request.
    EXPECT_EQ(host.restarts, 0);
}

// An in-memory stream for the state tests. Writes are taken three bytes at a time and reads give
// at most five, so the framework must loop on both sides. A read at the end returns 0.
struct Bytes {
    std::string data;
    std::size_t pos = 0;
    clap_ostream_t out{this, [](const clap_ostream_t* s, const void* b, std::uint64_t n) {
                           // Three bytes a call, as some hosts do.
                           const std::uint64_t k = std::min<std::uint64_t>(n, 3);
                           static_cast<Bytes*>(s->ctx)->data.append(static_cast<const char*>(b), k);
                           return static_cast<std::int64_t>(k);
                       }};
    clap_istream_t in{
        this, [](const clap_istream_t* s, void* b, std::uint64_t n) {
            auto& self = *static_cast<Bytes*>(s->ctx);
            // `pos` never passes the data's size, so the subtraction cannot wrap.
            const std::uint64_t k = std::min<std::uint64_t>({n, 5, self.data.size() - self.pos});
            std::memcpy(b, self.data.data() + self.pos, k);
            self.pos += k;
            return static_cast<std::int64_t>(k);
        }};
};

TEST_F(ClapPluginTest, StateLoadChangesNothingUnlessItSucceeds) {
    const auto* state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    fake->gain.set_plain(0.7f);
    Bytes saved;
    ASSERT_TRUE(state->save(plugin, &saved.out));
    // The JSON follows an 8-byte prefix. Parameters appear by id in alphabetical order, each with
    // a typed value, and the enum is saved by its stored text.
    EXPECT_EQ(saved.data.substr(8),
              R"({"version":"1.0.0","params":{"bypass":{"bool":false},"gain":{"f32":0.7},)"
              R"("mode":{"string":"a"}},"fields":{"k":"v"}})");
    fake->gain.set_plain(0.1f);
    // Dropping the last byte leaves the JSON unclosed, so the load fails and gain, fields and
    // rescans stay as they were.
    Bytes broken{saved.data.substr(0, saved.data.size() - 1)};
    EXPECT_FALSE(state->load(plugin, &broken.in));
    EXPECT_EQ(fake->gain.value(), 0.1f);
    EXPECT_EQ(host.rescans, 0);
    Bytes empty;
    // An empty stream is refused as well.
    EXPECT_FALSE(state->load(plugin, &empty.in));

    Bytes good{saved.data};
    EXPECT_TRUE(state->load(plugin, &good.in));  // never activated: no re-initialisation
    EXPECT_EQ(fake->gain.value(), 0.7f);
    EXPECT_EQ(fake->loaded, "v");
    // One value rescan tells the host to read every parameter again.
    EXPECT_EQ(host.rescans, 1);
    EXPECT_EQ(recorder.initializes, 0);
}

TEST_F(ClapPluginTest, StateLoadReinitialisesAnActivatedInstance) {
    const auto* state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    plugin->deactivate(plugin);
    const int resets = recorder.resets;
    fake->gain.set_plain(0.95f);  // the fake refuses to initialise with this
    Bytes refused;
    ASSERT_TRUE(state->save(plugin, &refused.out));
    fake->gain.set_plain(0.5f);
    // Modulation of 0.125 on a plain 0.5 puts the value at 0.625, and the refused load must keep
    // both.
    fake->gain.set_modulation(0.125f);
    fake->mode.set_index(2);
    Bytes before;
    ASSERT_TRUE(state->save(plugin, &before.out));
    // The instance was activated before, so the load runs initialise again with the loaded values.
    // The fake refuses gain 0.95, so the whole load is undone.
    EXPECT_FALSE(state->load(plugin, &refused.in));
    // A refused load changes nothing, so the host has nothing to read again.
    EXPECT_EQ(fake->gain.unmodulated_value(), 0.5f);
    EXPECT_EQ(fake->gain.value(), 0.625f);
    EXPECT_EQ(fake->mode.index(), 2);
    EXPECT_EQ(recorder.resets, resets);
    EXPECT_EQ(host.rescans, 0);
    Bytes after;
    ASSERT_TRUE(state->save(plugin, &after.out));
    // Byte-equal saves show that every parameter and field came back.
    EXPECT_EQ(after.data, before.data);
    fake->gain.set_modulation(0);

    fake->gain.set_plain(0.2f);
    Bytes good;
    ASSERT_TRUE(state->save(plugin, &good.out));
    EXPECT_TRUE(state->load(plugin, &good.in));
    // A successful load into a once-activated instance resets it once.
    EXPECT_EQ(recorder.resets, resets + 1);
    EXPECT_EQ(host.restarts, 0);  // inactive and latency unchanged
}

TEST_F(ClapPluginTest, ChangedLatencyAfterALoadWhileActiveAsksForARestart) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(host.latency_changed, 0);
    const auto* state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    fake->mode.set_index(1);  // the fake's latency grows by the mode's index
    Bytes saved;
    ASSERT_TRUE(state->save(plugin, &saved.out));
    // Loading mode 1 moves the latency from 100 to 101 while active. The plug-in does not announce
    // it here; it asks the host for a restart instead.
    ASSERT_TRUE(state->load(plugin, &saved.in));
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.latency_changed, 0);  // never outside activate
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    // The new activation, which the restart stands for, announces the new latency.
    EXPECT_EQ(host.latency_changed, 1);
    EXPECT_EQ(ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(plugin), 101u);
    plugin->deactivate(plugin);
}

TEST_F(ClapPluginTest, WorksWithoutAnyHostExtension) {
    host.offer_extensions = false;
    // This instance is not the fixture's, so it is destroyed here rather than in TearDown.
    const clap_plugin_t* bare = factory->create_plugin(factory, &host.clap, "org.example.fake");
    ASSERT_TRUE(bare->init(bare));
    ASSERT_TRUE(bare->activate(bare, 48000, 1, 64));
    FakePlugin* f = g_last_plugin;
    f->gui->set_parameter_normalized(f->gain, 1.0f);
    const auto* state =
        static_cast<const clap_plugin_state_t*>(bare->get_extension(bare, CLAP_EXT_STATE));
    Bytes saved;
    ASSERT_TRUE(state->save(bare, &saved.out));
    EXPECT_TRUE(state->load(bare, &saved.in));
    bare->deactivate(bare);
    bare->destroy(bare);
    // With no extensions offered, nothing the plug-in does reaches any of the host's counters.
    EXPECT_EQ(host.latency_changed + host.rescans + host.flush_requests, 0);
}

TEST_F(ClapPluginTest, AudioConfigurationsAndPorts) {
    const auto* configs = ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_EQ(configs->count(plugin), 2u);
    clap_audio_ports_config_t c;
    // Config 1 is the mono one. The export gave it an empty name, so "Mono" comes from the
    // framework.
    ASSERT_TRUE(configs->get(plugin, 1, &c));
    EXPECT_STREQ(c.name, "Mono");
    EXPECT_EQ(c.main_input_channel_count, 1u);
    EXPECT_STREQ(c.main_output_port_type, CLAP_PORT_MONO);
    clap_audio_port_info_t info;
    // Before any select, the ports follow the first, stereo configuration, and input and output
    // form an in-place pair at index 0.
    ASSERT_TRUE(ports->get(plugin, 0, true, &info));
    EXPECT_STREQ(info.name, "Input");
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_EQ(info.in_place_pair, 0u);
    EXPECT_FALSE(ports->get(plugin, 1, true, &info));
    EXPECT_TRUE(configs->select(plugin, 1));
    // Index 2 is past the two configurations.
    EXPECT_FALSE(configs->select(plugin, 2));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    // initialize sees the mono configuration selected above.
    EXPECT_EQ(recorder.channels, 1u);
    EXPECT_FALSE(configs->select(plugin, 0));  // only while inactive
    EXPECT_TRUE(ext<clap_plugin_render_t>(CLAP_EXT_RENDER));
    // Both the final and the draft id give remote controls. An id without the version suffix is
    // refused, and there are no pages.
    EXPECT_TRUE(ext<clap_plugin_remote_controls_t>("clap.remote-controls/2"));
    EXPECT_TRUE(ext<clap_plugin_remote_controls_t>("clap.remote-controls.draft/2"));
    EXPECT_EQ(ext<void>("clap.remote-controls"), nullptr);
    EXPECT_EQ(ext<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS)->count(plugin), 0u);
    plugin->deactivate(plugin);
}

// A host that, as some do, restarts the plug-in inside its latency notice and inside a restart
// request, and applies its saved state again while restarting.
struct RestartingHost {
    const clap_plugin_t* plugin = nullptr;
    double rate = 48000;
    std::string state;
    // `depth` is the nesting of restart calls now running and `deepest` the most seen; `restarts`
    // counts every call.
    int depth = 0;
    int deepest = 0;
    int restarts = 0;
    int failed_loads = 0;
    // A latency notice restarts at once, from inside the plug-in's activate.
    clap_host_latency_t latency{[](const clap_host_t* h) { self(h).restart(); }};
    clap_host_t clap{CLAP_VERSION_INIT,
                     this,
                     "restarting host",
                     "",
                     "",
                     "1",
                     [](const clap_host_t* h, const char* id) -> const void* {
                         return std::strcmp(id, CLAP_EXT_LATENCY) == 0 ? &self(h).latency : nullptr;
                     },
                     [](const clap_host_t* h) { self(h).restart(); },
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {}};

    static RestartingHost& self(const clap_host_t* h) {
        return *static_cast<RestartingHost*>(h->host_data);
    }
    // Plays a host restart: deactivate, activate at `rate`, then load the kept state, counting any
    // load that fails.
    void restart() {
        ++restarts;
        deepest = std::max(deepest, ++depth);
        if (depth < 8) {  // a plug-in that asks again every time would recurse for ever
            plugin->deactivate(plugin);
            plugin->activate(plugin, rate, 1, 64);
            const auto* ext = static_cast<const clap_plugin_state_t*>(
                plugin->get_extension(plugin, CLAP_EXT_STATE));
            // Each restart reads from its own copy of the kept state, so every restart loads the
            // same bytes.
            Bytes saved{state};
            if (!ext->load(plugin, &saved.in)) ++failed_loads;
        }
        --depth;
    }
};

TEST_F(ClapPluginTest, AHostThatRestartsInsideTheLatencyNoticeGetsAFiniteRestart) {
    RestartingHost restarting;
    const clap_plugin_t* p = factory->create_plugin(factory, &restarting.clap, "org.example.fake");
    ASSERT_TRUE(p && p->init(p));
    restarting.plugin = p;
    FakePlugin* f = g_last_plugin;
    const auto* state =
        static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    Bytes saved;
    ASSERT_TRUE(state->save(p, &saved.out));
    restarting.state = saved.data;

    // The first activation announces nothing: the host reads the latency afterwards.
    ASSERT_TRUE(p->activate(p, 48000, 1, 64));
    EXPECT_EQ(restarting.restarts, 0);
    // A load that keeps the latency asks for nothing.
    Bytes same{saved.data};
    // Still mode 0, so the latency stays at 100 and nothing is requested.
    EXPECT_TRUE(state->load(p, &same.in));
    EXPECT_EQ(restarting.restarts, 0);

    // A new latency at activation: one notice, one restart inside it, and the load there
    // keeps the latency.
    p->deactivate(p);
    restarting.rate = 96000;
    // 96 kHz turns 100 into 200, so the notice restarts once. That inner activate sees 200
    // unchanged and the load keeps mode 0, so the nesting stops at depth 1.
    ASSERT_TRUE(p->activate(p, 96000, 1, 64));
    EXPECT_EQ(restarting.restarts, 1);
    EXPECT_EQ(restarting.deepest, 1);

    // A load that changes the latency while active: the restart request's re-activation
    // announces it, and the host's second restart inside that notice asks nothing further.
    f->mode.set_index(1);
    Bytes changed;
    ASSERT_TRUE(state->save(p, &changed.out));
    restarting.state = changed.data;
    // Traced: the load makes the latency 201 while active, so a restart is requested (restart 2,
    // depth 1). Its activate sees 201 against 200 and gives a notice, which restarts again
    // (restart 3, depth 2). There the latency is unchanged and the load changes nothing, so the
    // chain ends.
    ASSERT_TRUE(state->load(p, &changed.in));
    EXPECT_EQ(restarting.restarts, 3);
    EXPECT_EQ(restarting.deepest, 2);
    EXPECT_EQ(restarting.failed_loads, 0);
    EXPECT_EQ(
        static_cast<const clap_plugin_latency_t*>(p->get_extension(p, CLAP_EXT_LATENCY))->get(p),
        201u);

    // Still active and processing.
    ASSERT_TRUE(p->start_processing(p));
    std::vector<float> left(32, 1.0f), right(32, 1.0f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    // There are no event lists at all; both pointers are null.
    clap_process_t block{-1, 32, nullptr, &buffer, &buffer, 1, 1, nullptr, nullptr};
    EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(left, std::vector<float>(32, 2.0f));
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

TEST_F(ClapPluginTest, ParameterEventsActWhateverTheirNoteIdPortChannelAndKey) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    EventList in, out;
    auto zero = value_event(0, "gain", 0.25);  // as some hosts send it: everything zeroed
    zero.note_id = 0;
    zero.port_index = 0;
    zero.channel = -1;
    zero.key = -1;
    in.add(zero);
    auto voice = value_event(8, "gain", 0.75);
    // The per-voice fields do not keep the event from applying to the whole parameter.
    voice.note_id = 12;
    voice.port_index = 3;
    voice.channel = 9;
    voice.key = 60;
    in.add(voice);
    // A modulation of -0.5 at frame 16 on a plain 0.75 puts 0.25 in force and leaves the plain
    // value at 0.75.
    clap_event_param_mod_t mod{};
    mod.header = {sizeof mod, 16, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = param_hash("gain");
    mod.note_id = 0;
    mod.amount = -0.5;
    in.add(mod);
    std::vector<float> input(32, 1.0f), output(32);
    run(input, output, in, out);
    // The splits at 8 and 16 give pieces of 8, 8 and 16 frames; the event at 0 applies before any
    // audio.
    ASSERT_EQ(recorder.pieces.size(), 3u);
    EXPECT_EQ(recorder.pieces[0].gain, 0.25f);
    EXPECT_EQ(recorder.pieces[1].gain, 0.75f);
    EXPECT_EQ(recorder.pieces[2].gain, 0.25f);
    EXPECT_EQ(fake->gain.unmodulated_value(), 0.75f);
}

// One block as a careless host might pass it. The channels are exactly `frames` long, so a
// write past them is caught under the address sanitizer.
struct HostileBlock {
    // Gains are never negative, so negative values can mark the other kinds of entry.
    static constexpr float kNote = -1;  // a note-on rather than a gain value
    static constexpr float kNull = -2;  // a null entry in the event list
    enum class Buffers { Whole, NullOutputChannel, NullInputChannel, NoChannels };
    struct Event {
        std::uint32_t time;
        float gain;
    };
    const char* name;
    std::uint32_t frames;
    std::vector<Event> events;  // in list order
    // The pieces the plug-in gets: frames and the gain in force.
    std::vector<Recorder::Piece> pieces;
    Buffers buffers = Buffers::Whole;
};

TEST_F(ClapPluginTest, ProcessStaysInsideTheBuffersWhateverTheHostSends) {
    using B = HostileBlock;
    const float g = 0.5f;  // the default gain
    // Traced for "unsorted": 0..10 runs at the default, then 0.1 applies and 10..100 runs at 0.1.
    // 0.2 applies at 100. The event at 5 lies behind the position reached, so it applies at 100 as
    // well, and 0.3 governs the last 28 frames. Events at or past the end apply after the last
    // piece. Notes move nothing, so in "notes past the end" the gain at 20 still splits.
    const std::vector<HostileBlock> table = {
        {"unsorted", 128, {{10, 0.1f}, {100, 0.2f}, {5, 0.3f}}, {{10, g}, {90, 0.1f}, {28, 0.3f}}},
        {"unsorted around a note",
         128,
         {{10, 0.1f}, {100, B::kNote}, {5, 0.3f}},
         {{10, g}, {118, 0.3f}}},
        {"descending", 64, {{50, 0.1f}, {40, 0.2f}, {30, 0.3f}}, {{50, g}, {14, 0.3f}}},
        {"at and past the end", 64, {{64, 0.1f}, {65, 0.2f}, {3, 0.3f}}, {{64, g}}},
        {"UINT32_MAX", 64, {{UINT32_MAX, 0.1f}, {1, 0.2f}}, {{64, g}}},
        {"notes past the end",
         64,
         {{70, B::kNote}, {UINT32_MAX, B::kNote}, {20, 0.3f}, {2, 0.4f}},
         {{20, g}, {44, 0.4f}}},
        {"at the last frame", 64, {{63, 0.1f}}, {{63, g}, {1, 0.1f}}},
        {"null event in the list",
         64,
         {{0, 0.1f}, {30, B::kNull}, {20, 0.2f}},
         {{20, 0.1f}, {44, 0.2f}}},
        {"null output channel", 64, {{10, 0.1f}}, {}, B::Buffers::NullOutputChannel},
        {"null input channel",
         64,
         {{10, 0.1f}},
         {{10, g}, {54, 0.1f}},
         B::Buffers::NullInputChannel},
        {"zero channels", 64, {{10, 0.1f}}, {}, B::Buffers::NoChannels},
    };
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    for (const HostileBlock& b : table) {
        SCOPED_TRACE(b.name);
        recorder.pieces.clear();
        // Each row starts from the default gain.
        fake->gain.set_plain(g);
        EventList list, out;
        std::vector<const clap_event_header_t*> entries;
        float last_gain = g;
        // Null entries add no event to `list`, so the loop below indexes `list` with its own
        // counter.
        for (const B::Event& e : b.events) {
            if (e.gain >= 0) {
                list.add(value_event(e.time, "gain", e.gain));
                last_gain = e.gain;
            } else if (e.gain == B::kNote) {
                clap_event_note_t note{};
                note.header = {sizeof note, e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON,
                               0};
                list.add(note);
            }
        }
        for (std::size_t i = 0, k = 0; i < b.events.size(); ++i) {
            // The input list the plug-in sees holds these pointers, nulls included.
            entries.push_back(b.events[i].gain == B::kNull ? nullptr : &list.at(k++));
        }
        clap_input_events_t events{
            &entries,
            [](const clap_input_events_t* l) {
                return static_cast<std::uint32_t>(
                    static_cast<std::vector<const clap_event_header_t*>*>(l->ctx)->size());
            },
            [](const clap_input_events_t* l, std::uint32_t i) {
                return (*static_cast<std::vector<const clap_event_header_t*>*>(l->ctx))[i];
            }};
        std::vector<float> in_l(b.frames, 1.0f), in_r(b.frames, 1.0f);
        std::vector<float> out_l(b.frames, 7.0f), out_r(b.frames, 7.0f);
        float* ins[2] = {in_l.data(),
                         b.buffers == B::Buffers::NullInputChannel ? nullptr : in_r.data()};
        float* outs[2] = {out_l.data(),
                          b.buffers == B::Buffers::NullOutputChannel ? nullptr : out_r.data()};
        clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
        // With zero output channels no piece is made.
        clap_audio_buffer_t ob{outs, nullptr, b.buffers == B::Buffers::NoChannels ? 0u : 2u, 0, 0};
        clap_process_t p{-1, b.frames, nullptr, &ib, &ob, 1, 1, &events, &out.out};
        const clap_process_status status = plugin->process(plugin, &p);

        ASSERT_EQ(recorder.pieces.size(), b.pieces.size());
        for (std::size_t i = 0; i < b.pieces.size(); ++i) {
            EXPECT_EQ(recorder.pieces[i].frames, b.pieces[i].frames) << i;
            EXPECT_EQ(recorder.pieces[i].gain, b.pieces[i].gain) << i;
        }
        // Every event takes effect by the end of the block; the last in the list wins.
        EXPECT_EQ(fake->gain.value(), last_gain);
        // Without usable output the plug-in is not called, and the outputs keep their 7s.
        if (b.pieces.empty()) {
            EXPECT_EQ(status, CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
            EXPECT_EQ(out_l, std::vector<float>(b.frames, 7.0f));  // a missing buffer: untouched
        } else {
            EXPECT_EQ(status, CLAP_PROCESS_CONTINUE);
            EXPECT_EQ(out_l, std::vector<float>(b.frames, 2.0f));
            // A missing input channel is read as silence, so its doubled output is 0.
            const float right = b.buffers == B::Buffers::NullInputChannel ? 0.0f : 2.0f;
            EXPECT_EQ(out_r, std::vector<float>(b.frames, right));
        }
    }
}

TEST_F(ClapPluginTest, InactiveEditorGesturesTakeEffectAtOnceWithoutHostParams) {
    // No "clap.params": no flush request reaches the host, and this one never processes.
    host.offer_extensions = false;
    const clap_plugin_t* p = factory->create_plugin(factory, &host.clap, "org.example.fake");
    ASSERT_TRUE(p && p->init(p));
    FakePlugin* f = g_last_plugin;
    f->gui->begin_set_parameter(f->gain);
    f->gui->set_parameter_normalized(f->gain, 0.25f);
    EXPECT_EQ(f->gain.value(), 0.25f);  // the editor reads back what it set
    f->gui->set_parameter_normalized(f->gain, 0.125f);
    f->gui->end_set_parameter(f->gain);
    EXPECT_EQ(f->gain.value(), 0.125f);
    f->gui->begin_set_parameter(f->mode);
    f->gui->set_parameter_normalized(f->mode, 1.0f);
    f->gui->end_set_parameter(f->mode);
    EXPECT_EQ(f->mode.index(), 2);
    EXPECT_EQ(host.flush_requests, 0);
    // A value set after the edit (by a state load, say) is not undone by the edit's report.
    f->mode.set_index(0);

    // The host still hears of every edit, in order, at its next process call.
    ASSERT_TRUE(p->activate(p, 48000, 1, 64));
    // Activating keeps the edits made while inactive.
    EXPECT_EQ(f->gain.value(), 0.125f);
    ASSERT_TRUE(p->start_processing(p));
    EventList in, out;
    std::vector<float> left(16, 1.0f), right(16, 1.0f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    clap_process_t block{-1, 16, nullptr, &buffer, &buffer, 1, 1, &in.in, &out.out};
    p->process(p, &block);
    // Two gestures: gain begin, 0.25, 0.125 and end, then mode begin, 2 and end.
    ASSERT_EQ(out.events.size(), 7u);
    const std::uint16_t types[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                   CLAP_EVENT_PARAM_VALUE,         CLAP_EVENT_PARAM_GESTURE_END,
                                   CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                   CLAP_EVENT_PARAM_GESTURE_END};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(out.at(i).type, types[i]) << i;
    const auto value = [&](std::size_t i) {
        return reinterpret_cast<const clap_event_param_value_t&>(out.at(i)).value;
    };
    EXPECT_EQ(value(1), 0.25);
    EXPECT_EQ(value(2), 0.125);
    EXPECT_EQ(value(5), 2.0);
    EXPECT_EQ(f->mode.index(), 0);
    EXPECT_EQ(f->gain.value(), 0.125f);
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

// Drives an instance through a host whose thread check says every thread is wrong.
void run_on_wrong_threads() {
    test::unset_env("KORVEL_LOG");
    Recorder recorder;
    g_recorder = &recorder;
    // Answers no both to is_main_thread and to is_audio_thread.
    static const clap_host_thread_check_t kNowhere{[](const clap_host_t*) { return false; },
                                                   [](const clap_host_t*) { return false; }};
    FakeHost host;
    // Only the thread check is offered, so the plug-in sees no other host extension.
    host.clap.get_extension = [](const clap_host_t*, const char* id) -> const void* {
        return std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0 ? &kNowhere : nullptr;
    };
    Entry::entry.init("");
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(Entry::entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* p = factory->create_plugin(factory, &host.clap, "org.example.fake");
    p->init(p);
    p->activate(p, 48000, 1, 64);
    p->start_processing(p);
    // A zeroed process call: no frames, no buffers and no event lists.
    clap_process_t empty{};
    p->process(p, &empty);
    // Exits with 0, so the death test can tell a finished run from a crash.
    std::exit(0);
}

TEST(ClapThreadCheck, CallsOnTheWrongThreadAreLogged) {
    // The threadsafe style runs the test binary again for the child, which then runs only this
    // test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The regex asks for the three errors in this order, with anything between them.
    EXPECT_EXIT(
        run_on_wrong_threads(), ::testing::ExitedWithCode(0),
        test::contains_regex("\\[ERROR\\] The host called activate off the main thread.*"
                             "\\[ERROR\\] The host called start_processing off the audio thread.*"
                             "\\[ERROR\\] The host called process off the audio thread"));
}

}  // namespace
}  // namespace fw
