/*
 * Checks what the built plug-in library presents apart from audio: the entry's CLAP version and
 * factory lookup, creation by exact id only, the descriptor's fields, the two audio port
 * configurations with their ports, and the extensions it offers to a host that offers none.
 * Instances come from the fixture's make, which uses the one library opened for the suite. One
 * test also opens a second copy of the same file beside it.
 */
#include <cstdio>
#include <set>

#include "korvel_fixture.h"

namespace korvel_test {
namespace {

TEST_F(Korvel, AnswersOnlyItsFactoryAndExactId) {
    const clap_plugin_entry_t& entry = library->entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.clap_version.minor, 2u);
    EXPECT_EQ(entry.clap_version.revision, 2u);
    // Near-miss factory ids and the empty id must all yield null rather than match by prefix.
    for (const char* id : {"clap.plugin-factory.x", "clap.preset-discovery-factory/2", ""}) {
        EXPECT_EQ(entry.get_factory(id), nullptr) << id;
    }
    ASSERT_EQ(library->plugin_count(), 1u);
    // Index 1 is past the single plug-in, so the library must return null instead of reading past
    // its list.
    EXPECT_EQ(library->descriptor(1), nullptr);
    // The id with a character appended, with a trailing space, cut to its first 20 characters, and
    // empty: each must be refused with the factory's exact error text.
    for (const std::string& id : {std::string(PLUGIN_ID) + "x", std::string(PLUGIN_ID) + " ",
                                  std::string(PLUGIN_ID, 20), std::string("")}) {
        EXPECT_STREQ(Instance::create(*library, id).error(),
                     "The factory creates no plug-in of that id")
            << id;
    }
}

TEST_F(Korvel, InitMayRepeatWhileLoadedTwice) {
    // A second load of the same file nests init and deinit; both copies must keep working.
    auto second = PluginLibrary::open(KORVEL_PATH);
    ASSERT_TRUE(second.ok()) << second.error();
    // The suite's library is already loaded and initialised, so this init is a nested one on the
    // same file and must still succeed.
    EXPECT_TRUE(second.value()->entry().init(KORVEL_PATH));
    second.value()->entry().deinit();
    auto instance = Instance::create(*second.value(), PLUGIN_ID);
    ASSERT_TRUE(instance.ok()) << instance.error();
    // The instance from the second copy is destroyed before that copy is closed, and the copy is
    // closed before the final check.
    instance.value().reset();
    second.value().reset();
    // After the nested deinit and the close, the suite's own library must still create instances.
    EXPECT_NE(make(), nullptr);
}

TEST_F(Korvel, DescribesItselfConsistently) {
    const clap_plugin_descriptor_t& d = *library->descriptor(0);
    EXPECT_EQ(d.clap_version.major, 1u);
    EXPECT_EQ(d.clap_version.minor, 2u);
    EXPECT_EQ(d.clap_version.revision, 2u);
    EXPECT_STREQ(d.id, PLUGIN_ID);
    EXPECT_STREQ(d.name, "Korvel");
    EXPECT_STREQ(d.vendor, "Tamsel Works");
    // The url must be an empty string, while the manual and support urls must be null pointers.
    EXPECT_STREQ(d.url, "");
    EXPECT_EQ(d.manual_url, nullptr);
    EXPECT_EQ(d.support_url, nullptr);
    EXPECT_STREQ(d.version, "0.5.0");
    EXPECT_STREQ(d.description, "Dynamic resonance attenuation with explicit tone protection");
    std::vector<std::string> features;
    // The features list is null-terminated, so the loop stops at the first null entry.
    for (const char* const* f = d.features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "compressor", "stereo", "mono"}));
    // Converting to a set catches a feature listed twice, since the set would then be smaller.
    EXPECT_EQ(std::set<std::string>(features.begin(), features.end()).size(), features.size());

    auto instance = make();
    ASSERT_NE(instance, nullptr);
    // The descriptor reached through the instance must carry the same texts as the factory's
    // descriptor.
    const clap_plugin_descriptor_t* own = instance->plugin()->desc;
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->id, d.id);
    EXPECT_STREQ(own->name, d.name);
    EXPECT_STREQ(own->vendor, d.vendor);
    EXPECT_STREQ(own->version, d.version);
    EXPECT_STREQ(own->description, d.description);
}

TEST_F(Korvel, OffersStereoThenMono) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    const auto configs = instance->configs();
    ASSERT_EQ(configs.size(), 2u);
    struct Want {
        const char* name;
        uint32_t channels;
        const char* type;
    };
    // Index 0 is stereo and 1 is mono; other tests rely on this order when they select a
    // configuration.
    const Want want[] = {{"Stereo", 2, "stereo"}, {"Mono", 1, "mono"}};
    for (size_t i = 0; i < 2; ++i) {
        const clap_audio_ports_config_t& c = configs[i];
        EXPECT_STREQ(c.name, want[i].name);
        EXPECT_EQ(c.input_port_count, 1u);
        EXPECT_EQ(c.output_port_count, 1u);
        EXPECT_TRUE(c.has_main_input);
        EXPECT_TRUE(c.has_main_output);
        EXPECT_EQ(c.main_input_channel_count, want[i].channels);
        EXPECT_EQ(c.main_output_channel_count, want[i].channels);
        EXPECT_STREQ(c.main_input_port_type, want[i].type);
        EXPECT_STREQ(c.main_output_port_type, want[i].type);
    }
    // Distinct ids are needed for select_config to pick between the two.
    EXPECT_NE(configs[0].id, configs[1].id);

    // Selecting 0, then 1, then 0 again checks that switching back restores the stereo ports.
    for (size_t i : {size_t{0}, size_t{1}, size_t{0}}) {
        ASSERT_TRUE(instance->select_config(configs[i].id));
        for (bool is_input : {true, false}) {
            const auto ports = instance->ports(is_input);
            ASSERT_EQ(ports.size(), 1u);
            const clap_audio_port_info_t& p = ports[0];
            EXPECT_NE(p.id, CLAP_INVALID_ID);
            EXPECT_STREQ(p.name, is_input ? "Input" : "Output");
            EXPECT_TRUE(p.flags & CLAP_AUDIO_PORT_IS_MAIN);
            // A port may prefer 64-bit samples only if it also supports them.
            EXPECT_FALSE((p.flags & CLAP_AUDIO_PORT_PREFERS_64BITS) &&
                         !(p.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS));
            EXPECT_EQ(p.channel_count, want[i].channels);
            EXPECT_STREQ(p.port_type, want[i].type);
            // Each port names the opposite direction's port as its in-place pair, so the host may
            // share one buffer between them.
            EXPECT_EQ(p.in_place_pair, instance->ports(!is_input)[0].id);
        }
    }
    expect_clean_host(*instance);
}

TEST_F(Korvel, ProcessesInEveryConfiguration) {
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    for (const clap_audio_ports_config_t& config : instance->configs()) {
        ASSERT_TRUE(instance->select_config(config.id));
        // Block size matches the 1024 max frames, and 24000 frames is half a second at 48 kHz.
        ASSERT_TRUE(instance->activate(48000, 1, 1024));
        ProcessOptions options;
        options.block_size = 1024;
        // Runs once with separate input and output buffers and once with a shared buffer.
        for (bool in_place : {false, true}) {
            options.in_place = in_place;
            const Signal out =
                run(*instance, test_signal(config.main_input_channel_count, 24000, 48000), options);
            EXPECT_EQ(out.channels.size(), config.main_output_channel_count);
        }
        // Deactivating before the next loop iteration means each select_config is made on an
        // inactive instance.
        instance->deactivate();
    }
    expect_clean_host(*instance);
}

TEST_F(Korvel, OffersItsExtensionsAndCopesWithAHostThatOffersNone) {
    // The host offers no extensions, yet the plug-in must still offer each of its own.
    auto instance = make({.offer_extensions = false});
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->audio_ports(), nullptr);
    EXPECT_NE(instance->audio_ports_config(), nullptr);
    EXPECT_NE(instance->params(), nullptr);
    EXPECT_NE(instance->state(), nullptr);
    EXPECT_NE(instance->latency_extension(), nullptr);
    EXPECT_NE(instance->tail(), nullptr);
    ASSERT_NE(instance->render(), nullptr);
    ASSERT_NE(instance->remote_controls(), nullptr);
    const clap_plugin_t* plugin = instance->plugin();
    // The remote-controls extension must answer the same under its current id and its compat id.
    EXPECT_EQ(plugin->get_extension(plugin, CLAP_EXT_REMOTE_CONTROLS),
              plugin->get_extension(plugin, CLAP_EXT_REMOTE_CONTROLS_COMPAT));
    EXPECT_EQ(instance->remote_controls()->count(plugin), 0u);
    // No note ports and no port activation or reconfiguration: the tests for those do not apply.
    for (const char* id : {"clap.note-ports", "clap.audio-ports-activation/2",
                           "clap.configurable-audio-ports/1", "clap.preset-load/2"}) {
        EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
    }
    EXPECT_FALSE(instance->render()->has_hard_realtime_requirement(plugin));
    // Both render modes must be accepted.
    EXPECT_TRUE(instance->render()->set(plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(instance->render()->set(plugin, CLAP_RENDER_REALTIME));

    ASSERT_TRUE(instance->activate(44100, 1, 512));
    // 2048 frames is the latency expected at 44.1 kHz, the same as at 48 kHz in the latency test.
    EXPECT_EQ(instance->latency(), 2048u);
    ProcessOptions options;
    // Depth to 1.0 at frame 700, then bypass on at frame 900, all within the run.
    options.automation = {{700, param_id("depth"), 1.0}, {900, param_id("bypass"), 1.0}};
    run(*instance, test_signal(2, 44100, 44100), options);
    auto saved = instance->save_state();
    ASSERT_TRUE(saved.ok());
    // Saving and loading back must work even when the host offers no extensions.
    EXPECT_TRUE(instance->load_state(saved.value()));
}

}  // namespace
}  // namespace korvel_test
