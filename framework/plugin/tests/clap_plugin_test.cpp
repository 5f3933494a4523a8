#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/clap_entry.h"
#include "framework/param_id.h"

namespace fw {
namespace {

// A small plug-in that records what the framework does to it.
struct Recorder {
    struct Piece {
        std::uint32_t frames;
        float gain;
    };
    std::vector<Piece> pieces;
    int initializes = 0;
    int resets = 0;
    std::uint32_t channels = 0;
};
Recorder* g_recorder = nullptr;

class FakePlugin final : public Plugin {
  public:
    ParamList parameter_list() override {
        return {{"gain", &gain, ""}, {"mode", &mode, "Group"}, {"bypass", &bypass, ""}};
    }
    Fields save_fields() const override { return {{"k", "v"}}; }
    void load_fields(const Fields& f) override { loaded = f.count("k") ? f.at("k") : ""; }
    bool initialize(const AudioConfig& audio, const BufferConfig& buffer,
                    InitContext& context) override {
        ++g_recorder->initializes;
        if (gain.value() > 0.9f || (buffer.sample_rate != 48000 && buffer.sample_rate != 96000)) {
            return false;
        }
        g_recorder->channels = audio.main_input_channels;
        context.set_latency((buffer.sample_rate == 48000 ? 100 : 200) +
                            static_cast<std::uint32_t>(mode.index()));
        return true;
    }
    ProcessStatus process(Buffer& b) override {
        g_recorder->pieces.push_back({b.frames, gain.value()});
        for (std::uint32_t c = 0; c < b.channel_count; ++c) {
            for (std::uint32_t i = 0; i < b.frames; ++i) b.channels[c][i] *= 2.0f;
        }
        return ProcessStatus::KeepAlive;
    }
    void reset() override { ++g_recorder->resets; }
    void set_gui_context(std::shared_ptr<GuiContext> c) override { gui = std::move(c); }

    FloatParam gain{{.name = "Gain", .range = Range::linear(0, 1), .default_value = 0.5f}};
    EnumParam mode{"Mode", {{"A", "a"}, {"B", "b"}, {"C", "c"}}, 0};
    BoolParam bypass{"Bypass", false, true};
    std::shared_ptr<GuiContext> gui;
    std::string loaded;
};

FakePlugin* g_last_plugin = nullptr;

const PluginExport kExport{[] {
                               return Descriptor{.id = "org.example.fake",
                                                 .name = "Fake",
                                                 .version = "1.0.0",
                                                 .features = {"audio-effect", "stereo"}};
                           },
                           [] {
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
    bool offer_extensions = true;
    int latency_changed = 0;
    int restarts = 0;
    int rescans = 0;
    int flush_requests = 0;
    clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags) {
                                  EXPECT_EQ(flags, CLAP_PARAM_RESCAN_VALUES);
                                  ++self(h).rescans;
                              },
                              [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                              [](const clap_host_t* h) { ++self(h).flush_requests; }};
    clap_host_latency_t latency{[](const clap_host_t* h) { ++self(h).latency_changed; }};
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

struct EventList {
    std::vector<std::vector<std::uint8_t>> events;
    template <class E>
    void add(const E& e) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&e);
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
                                 const auto* b = reinterpret_cast<const std::uint8_t*>(e);
                                 static_cast<EventList*>(l->ctx)->events.emplace_back(b,
                                                                                      b + e->size);
                                 return true;
                             }};
    const clap_event_header_t& at(std::size_t i) const {
        return *reinterpret_cast<const clap_event_header_t*>(events[i].data());
    }
};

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
        std::vector<float> in_r(in_l), out_r(out_l.size());
        float* ins[2] = {in_l.data(), in_r.data()};
        float* outs[2] = {in_place ? in_l.data() : out_l.data(),
                          in_place ? in_r.data() : out_r.data()};
        clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
        clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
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
    EXPECT_EQ(ext<void>(CLAP_EXT_GUI), nullptr);
    EXPECT_EQ(ext<void>(CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_EQ(ext<void>(CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
}

TEST_F(ClapPluginTest, FactoryOffersOnePluginForItsExactId) {
    EXPECT_EQ(Entry::entry.get_factory("clap.plugin-factory/2"), nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->id, "org.example.fake");
    EXPECT_STREQ(d->features[1], "stereo");
    EXPECT_EQ(d->features[2], nullptr);
    EXPECT_EQ(d->manual_url, nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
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
    ASSERT_TRUE(params->value_to_text(plugin, param_hash("gain"), 0.123456, text, 4));
    EXPECT_STREQ(text, "0.1");  // cut to the buffer
    double v = 0;
    ASSERT_TRUE(params->text_to_value(plugin, param_hash("mode"), "B", &v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(params->text_to_value(plugin, param_hash("mode"), "D", &v));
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
    const Recorder::Piece expected[] = {{10, 0.1f}, {30, 0.3f}, {10, 0.4f}, {14, 0.4f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.pieces[i].frames, expected[i].frames) << i;
        EXPECT_EQ(recorder.pieces[i].gain, expected[i].gain) << i;
    }
    EXPECT_EQ(input, original);  // separate buffers: the input is untouched
    EXPECT_EQ(output, std::vector<float>(64, 2.0f));
    EXPECT_EQ(tail->get(plugin), UINT32_MAX);
    EXPECT_TRUE(out.events.empty());
}

TEST_F(ClapPluginTest, ZeroFramesSkipThePluginAndInPlaceWorks) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    EventList in, out;
    in.add(value_event(0, "gain", 0.25));
    std::vector<float> none, none_out;
    EXPECT_EQ(run(none, none_out, in, out), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_TRUE(recorder.pieces.empty());
    EXPECT_EQ(fake->gain.value(), 0.25f);
    EXPECT_EQ(ext<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(plugin), 0u);
    std::vector<float> block(16, 1.5f), unused(16);
    EventList empty;
    EXPECT_EQ(run(block, unused, empty, out, true), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(block, std::vector<float>(16, 3.0f));
}

TEST_F(ClapPluginTest, EditorGesturesReachTheHostInOrderAfterEachPiece) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    fake->gui->begin_set_parameter(fake->mode);
    fake->gui->set_parameter_normalized(fake->mode, 1.0f);
    fake->gui->end_set_parameter(fake->mode);
    EXPECT_EQ(host.flush_requests, 3);
    EventList in, out;
    in.add(value_event(8, "gain", 0.75));
    std::vector<float> input(32, 0.0f), output(32);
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
    EXPECT_EQ(value.value, 2.0);
    EXPECT_EQ(fake->mode.index(), 2);
    // While inactive a flush applies them.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    fake->gui->set_parameter_normalized(fake->gain, 0.0f);
    EventList none, flushed;
    ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(plugin, &none.in, &flushed.out);
    EXPECT_EQ(flushed.events.size(), 1u);
    EXPECT_EQ(fake->gain.value(), 0.0f);
}

TEST_F(ClapPluginTest, LatencyIsAnnouncedInsideActivateWhenItChanges) {
    const auto* latency = ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    EXPECT_FALSE(plugin->activate(plugin, 44100, 1, 64));  // refused: nothing changes
    EXPECT_EQ(host.latency_changed, 0);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(latency->get(plugin), 100u);
    EXPECT_EQ(host.latency_changed, 1);
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(host.latency_changed, 1);  // unchanged: not announced again
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 96000, 1, 64));
    EXPECT_EQ(host.latency_changed, 2);
    EXPECT_EQ(host.restarts, 0);
}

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
    EXPECT_EQ(saved.data.substr(8),
              R"({"version":"1.0.0","params":{"bypass":{"bool":false},"gain":{"f32":0.7},)"
              R"("mode":{"string":"a"}},"fields":{"k":"v"}})");
    fake->gain.set_plain(0.1f);
    Bytes broken{saved.data.substr(0, saved.data.size() - 1)};
    EXPECT_FALSE(state->load(plugin, &broken.in));
    EXPECT_EQ(fake->gain.value(), 0.1f);
    EXPECT_EQ(host.rescans, 0);
    Bytes empty;
    EXPECT_FALSE(state->load(plugin, &empty.in));

    Bytes good{saved.data};
    EXPECT_TRUE(state->load(plugin, &good.in));  // never activated: no re-initialisation
    EXPECT_EQ(fake->gain.value(), 0.7f);
    EXPECT_EQ(fake->loaded, "v");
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
    EXPECT_FALSE(state->load(plugin, &refused.in));
    EXPECT_EQ(fake->gain.value(), 0.95f);  // the loaded values stay
    EXPECT_EQ(recorder.resets, resets);
    EXPECT_EQ(host.rescans, 1);

    fake->gain.set_plain(0.2f);
    Bytes good;
    ASSERT_TRUE(state->save(plugin, &good.out));
    EXPECT_TRUE(state->load(plugin, &good.in));
    EXPECT_EQ(recorder.resets, resets + 1);
    EXPECT_EQ(host.restarts, 0);  // inactive and latency unchanged
}

TEST_F(ClapPluginTest, ChangedLatencyAfterALoadWhileActiveAsksForARestart) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(host.latency_changed, 1);
    const auto* state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    fake->mode.set_index(1);  // the fake's latency grows by the mode's index
    Bytes saved;
    ASSERT_TRUE(state->save(plugin, &saved.out));
    ASSERT_TRUE(state->load(plugin, &saved.in));
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.latency_changed, 1);  // never outside activate
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(host.latency_changed, 2);
    EXPECT_EQ(ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(plugin), 101u);
    plugin->deactivate(plugin);
}

TEST_F(ClapPluginTest, WorksWithoutAnyHostExtension) {
    host.offer_extensions = false;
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
    EXPECT_EQ(host.latency_changed + host.rescans + host.flush_requests, 0);
}

TEST_F(ClapPluginTest, AudioConfigurationsAndPorts) {
    const auto* configs = ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_EQ(configs->count(plugin), 2u);
    clap_audio_ports_config_t c;
    ASSERT_TRUE(configs->get(plugin, 1, &c));
    EXPECT_STREQ(c.name, "Mono");
    EXPECT_EQ(c.main_input_channel_count, 1u);
    EXPECT_STREQ(c.main_output_port_type, CLAP_PORT_MONO);
    clap_audio_port_info_t info;
    ASSERT_TRUE(ports->get(plugin, 0, true, &info));
    EXPECT_STREQ(info.name, "Input");
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_EQ(info.in_place_pair, 0u);
    EXPECT_FALSE(ports->get(plugin, 1, true, &info));
    EXPECT_TRUE(configs->select(plugin, 1));
    EXPECT_FALSE(configs->select(plugin, 2));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    EXPECT_EQ(recorder.channels, 1u);
    EXPECT_FALSE(configs->select(plugin, 0));  // only while inactive
    EXPECT_TRUE(ext<clap_plugin_render_t>(CLAP_EXT_RENDER));
    EXPECT_TRUE(ext<clap_plugin_remote_controls_t>("clap.remote-controls/2"));
    EXPECT_TRUE(ext<clap_plugin_remote_controls_t>("clap.remote-controls.draft/2"));
    EXPECT_EQ(ext<void>("clap.remote-controls"), nullptr);
    EXPECT_EQ(ext<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS)->count(plugin), 0u);
    plugin->deactivate(plugin);
}

// Drives an instance through a host whose thread check says every thread is wrong.
void run_on_wrong_threads() {
    unsetenv("KORVEL_LOG");
    Recorder recorder;
    g_recorder = &recorder;
    static const clap_host_thread_check_t kNowhere{[](const clap_host_t*) { return false; },
                                                   [](const clap_host_t*) { return false; }};
    FakeHost host;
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
    clap_process_t empty{};
    p->process(p, &empty);
    std::exit(0);
}

TEST(ClapThreadCheck, CallsOnTheWrongThreadAreLogged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_on_wrong_threads(), ::testing::ExitedWithCode(0),
                "\\[ERROR\\] The host called activate off the main thread.*"
                "\\[ERROR\\] The host called start_processing off the audio thread.*"
                "\\[ERROR\\] The host called process off the audio thread");
}

}  // namespace
}  // namespace fw
