/*
 * Checks that the audio path allocates nothing once the plug-in runs. The plug-in is loaded
 * through the same CLAP entry template a host would use, then activated at 48 kHz with blocks of
 * up to 256 frames. It is fed two seconds of stereo tones while three parameters are automated and
 * Mix is modulated. An allocation counter, first shown to see allocations at all, must read zero
 * across every process call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "alloc_counter/alloc_counter.h"
#include "framework/clap_entry.h"
#include "framework/param_id.h"
#include "korvel/descriptor.h"
#include "korvel/korvel_plugin.h"

namespace korvel {
namespace {

std::unique_ptr<fw::Plugin> create() {
    return std::make_unique<KorvelPlugin>();
}
const fw::PluginExport kExport{&plugin_descriptor, &audio_configurations, &create};

// A minimal event list. The input callbacks read sorted through ctx, which points at this object,
// so an Events must stay where it was built; output events are accepted and dropped.
struct Events {
    std::vector<clap_event_param_value_t> values;
    std::vector<clap_event_param_mod_t> mods;
    std::vector<const clap_event_header_t*> sorted;
    clap_input_events_t in{
        this,
        [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<Events*>(l->ctx)->sorted.size());
        },
        [](const clap_input_events_t* l, std::uint32_t i) {
            return static_cast<Events*>(l->ctx)->sorted[i];
        }};
    clap_output_events_t out{
        this, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
};

// Keeps the compiler from removing an allocation paired with its release.
void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

// The counter must be live in this binary, or the zero below would prove nothing.
TEST(AudioPath, TheCounterSeesAllocations) {
    alloc_counter::reset();
    {
        alloc_counter::Scope scope;
        // The vector object and its 100-float buffer are two allocations, hence at least 2.
        auto* v = new std::vector<float>(100);
        escape(v);
        delete v;
    }
    EXPECT_GE(alloc_counter::counts().allocations, 2u);
}

TEST(AudioPath, ProcessingWithAutomationAllocatesNothing) {
    using Entry = fw::ClapEntry<kExport>;
    ASSERT_TRUE(Entry::entry.init(""));
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(Entry::entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    // A host with no extensions: get_extension returns null and the request callbacks do nothing.
    const clap_host_t host{CLAP_VERSION_INIT,
                           nullptr,
                           "counting host",
                           "",
                           "",
                           "1",
                           [](const clap_host_t*, const char*) -> const void* { return nullptr; },
                           [](const clap_host_t*) {},
                           [](const clap_host_t*) {},
                           [](const clap_host_t*) {}};
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, kPluginId);
    ASSERT_TRUE(plugin && plugin->init(plugin));
    // 48 kHz with 1 to 256 frames per block, matching kBlock below.
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));

    constexpr std::uint32_t kBlock = 256;
    std::vector<float> in_l(kBlock), in_r(kBlock), out_l(kBlock), out_r(kBlock);
    float* ins[2] = {in_l.data(), in_r.data()};
    float* outs[2] = {out_l.data(), out_r.data()};
    clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    Events events;
    // Both event vectors are sized before counting starts, so writing events in the loop reuses
    // their storage.
    events.values.resize(3);
    events.mods.resize(1);
    const char* automated[] = {"depth", "sharpness", "frequency_1"};
    alloc_counter::reset();
    // 2 * 48000 / 256 = 375 blocks, which is two seconds of audio.
    for (int block = 0; block < 2 * 48000 / static_cast<int>(kBlock); ++block) {
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            const float t = static_cast<float>(block * kBlock + i) / 48000.0f;
            in_l[i] = 0.3f * std::sin(6.2831853f * 2500.0f * t);
            in_r[i] = 0.3f * std::sin(6.2831853f * 3100.0f * t);
        }
        events.sorted.clear();
        for (std::size_t k = 0; k < 3; ++k) {
            auto& v = events.values[k];
            v = {};
            // The three values land at frames 0, 80 and 160 and stay within 0.1 to 0.9.
            v.header = {sizeof v, static_cast<std::uint32_t>(k * 80), CLAP_CORE_EVENT_SPACE_ID,
                        CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = fw::param_hash(automated[k]);
            v.note_id = -1;
            v.value = 0.5 + 0.4 * std::sin(block * 0.1 + static_cast<double>(k));
            events.sorted.push_back(&v.header);
        }
        auto& m = events.mods[0];
        m = {};
        m.header = {sizeof m, 250, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
        m.param_id = fw::param_hash("mix");
        m.note_id = -1;
        // Mix modulation cycles through 0, -0.2 and -0.4 at frame 250, the last event in time
        // order.
        m.amount = -0.2 * (block % 3);
        events.sorted.push_back(&m.header);
        clap_process_t p{-1, kBlock, nullptr, &ib, &ob, 1, 1, &events.in, &events.out};
        clap_process_status status;
        {
            // Only the process call sits inside the Scope; filling the events and inputs is
            // outside it.
            alloc_counter::Scope scope;
            status = plugin->process(plugin, &p);
        }
        // The plug-in's KeepAlive must reach the host as CLAP_PROCESS_CONTINUE on every block.
        ASSERT_EQ(status, CLAP_PROCESS_CONTINUE);
    }
    EXPECT_EQ(alloc_counter::counts().allocations, 0u);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

}  // namespace
}  // namespace korvel
