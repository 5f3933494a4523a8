/*
 * Tests for the host library and the korvel_host program, all run against the fixture plug-in
 * found at FIXTURE_PATH. Small helpers open the fixture, create an instance of its one plug-in,
 * fetch its probe extension and build a test signal. Each test then drives an Instance through
 * activation, process_signal, pump and state calls. It checks the result against the host's call
 * counters, its list of recorded violations, the ProcessReport and what the fixture's probe saw. A
 * few tests use AudioThread, Host or the program's commands directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "clap_host/processing.h"
#include "fixture_probe.h"
#include "support/platform.h"

namespace {

using korvel_host::Instance;
using korvel_host::PluginLibrary;
using korvel_host::ProcessOptions;
using korvel_host::ProcessReport;
using korvel_host::Signal;

// Uses EXPECT rather than ASSERT because gtest's ASSERT cannot return a value, so failure shows up
// as nullptr and each caller checks for it.
std::unique_ptr<PluginLibrary> open_fixture() {
    auto library = PluginLibrary::open(FIXTURE_PATH);
    EXPECT_TRUE(library.ok()) << library.error();
    return library.ok() ? std::move(library.value()) : nullptr;
}

// Options default to a value-initialised HostOptions; like open_fixture, this reports failure and
// returns nullptr instead of stopping the test.
std::unique_ptr<Instance> create(const PluginLibrary& library,
                                 const korvel_host::HostOptions& options = {}) {
    auto instance = Instance::create(library, FIXTURE_PLUGIN_ID, options);
    EXPECT_TRUE(instance.ok()) << instance.error();
    return instance.ok() ? std::move(instance.value()) : nullptr;
}

// The extension pointer is dereferenced unchecked, so this relies on the fixture answering
// FIXTURE_PROBE_ID.
const fixture_probe_t& probe(const Instance& instance) {
    const clap_plugin_t* plugin = instance.plugin();
    return *static_cast<const fixture_probe_t*>(plugin->get_extension(plugin, FIXTURE_PROBE_ID));
}

// Each channel gets a sine phase-shifted by its index at half amplitude, so channels differ and
// few samples are zero; for example channel 1, frame 0 is sin(1) * 0.5, about 0.42.
Signal ramp(uint32_t channels, size_t frames) {
    Signal signal = Signal::silence(channels, frames);
    for (uint32_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < frames; ++i) {
            signal.channels[c][i] = std::sin(0.01f * static_cast<float>(i) + c) * 0.5f;
        }
    }
    return signal;
}

TEST(PluginLibrary, RefusesWhatIsNotAClapLibrary) {
    std::string detail;
    // A missing path must fail at load time and also fill the optional detail string.
    auto missing = PluginLibrary::open("/nonexistent/korvel.clap", &detail);
    EXPECT_STREQ(missing.error(), "The library does not load");
    EXPECT_FALSE(detail.empty());

    const std::string text = testing::TempDir() + "not-a-library.clap";
    std::ofstream(text) << "plain text";
    EXPECT_STREQ(PluginLibrary::open(text).error(), "The library does not load");

    // A library that loads but lacks the entry symbol gets a different error from one that does
    // not load at all.
    EXPECT_STREQ(PluginLibrary::open(host_test::system_library()).error(),
                 "The library has no clap_entry");
}

// Paths reach the host as UTF-8, which the narrow file functions of Windows would misread.
TEST(PluginLibrary, OpensALibraryNamedByANonAsciiPath) {
    namespace fs = std::filesystem;
    // The directory name has a space and non-ASCII characters, and the file name has one too, so
    // both the path's directory and its leaf are tested.
    const fs::path dir = fs::path(testing::TempDir()) / fs::path(u8"korvel-h\u00f6st \u2713");
    fs::create_directories(dir);
    const fs::path copy = dir / fs::path(u8"fixt\u00fcre.clap");
    fs::copy_file(FIXTURE_PATH, copy, fs::copy_options::overwrite_existing);
    const std::u8string name = copy.u8string();
    // The u8string's bytes are copied as they are, giving a std::string that holds UTF-8.
    const std::string utf8(name.begin(), name.end());
    {
        auto library = PluginLibrary::open(utf8);
        ASSERT_TRUE(library.ok()) << library.error();
        EXPECT_EQ(library.value()->plugin_count(), 1u);
    }
    // The command-line program must accept the same UTF-8 path, not only the library.
    const auto [status, info] = host_test::run_program(KORVEL_HOST_PATH, {"info", utf8});
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("id            " FIXTURE_PLUGIN_ID), std::string::npos) << info;
    fs::remove_all(dir);
}

TEST(PluginLibrary, FindsTheFactoryAndItsDescriptors) {
    auto library = open_fixture();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(library->entry().clap_version));
    EXPECT_EQ(library->entry().get_factory("clap.plugin-factory.nonexistent"), nullptr);
    ASSERT_EQ(library->plugin_count(), 1u);
    EXPECT_STREQ(library->descriptor(0)->id, FIXTURE_PLUGIN_ID);
    // An index at or past plugin_count gives nullptr rather than reading out of range.
    EXPECT_EQ(library->descriptor(1), nullptr);
}

TEST(Instance, CreatesOnlyForTheExactId) {
    auto library = open_fixture();
    ASSERT_NE(library, nullptr);
    // A longer id, a prefix of the real id and the empty string must all be refused, so only an
    // exact match creates.
    for (const char* id : {FIXTURE_PLUGIN_ID "x", "org.korvel-audio.test", ""}) {
        EXPECT_STREQ(Instance::create(*library, id).error(),
                     "The factory creates no plug-in of that id")
            << id;
    }
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->plugin()->desc, library->descriptor(0));
}

TEST(Instance, DrivesEachCallOnItsThread) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->activate(48000, 1, 256));
    // The fixture reports 64 samples of latency during activate, which the host counts as one
    // latency_changed call.
    EXPECT_EQ(instance->latency(), 64u);
    EXPECT_EQ(instance->host().calls().latency_changed.load(), 1u);
    ProcessOptions options;
    options.block_size = 256;
    ProcessReport report;
    // 1000 frames in blocks of 256 gives 256, 256, 256 and 232, so 4 blocks, each expected to
    // return CLAP_PROCESS_CONTINUE.
    ASSERT_TRUE(korvel_host::process_signal(*instance, ramp(2, 1000), options, &report).ok());
    EXPECT_TRUE(report.clean());
    EXPECT_EQ(report.blocks, 4u);
    EXPECT_EQ(report.statuses[CLAP_PROCESS_CONTINUE], 4u);
    instance->reset();
    instance->host().clap()->request_callback(instance->host().clap());
    instance->pump();
    ASSERT_TRUE(instance->save_state().ok());
    instance->deactivate();
    // The probe counts calls the fixture received on a thread the CLAP rules do not allow, so zero
    // means every call above was routed correctly.
    EXPECT_EQ(probe(*instance).thread_faults(instance->plugin()), 0u);
    EXPECT_TRUE(instance->host().violations().empty());
}

TEST(Instance, PumpAnswersARestartRequestAndKeepsProcessing) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->activate(48000, 1, 64));
    ASSERT_TRUE(instance->start_processing());
    const clap_host_t* host = instance->host().clap();
    // The request comes in while processing has started. After pump, the latency count rising from
    // 1 to 2 shows a deactivate and reactivate, and the phase shows processing resumed.
    host->request_restart(host);
    instance->pump();
    // Deactivated and activated again (the fixture announces its latency on each activation).
    EXPECT_EQ(instance->host().calls().latency_changed.load(), 2u);
    EXPECT_EQ(instance->host().phase(), korvel_host::Phase::processing);
    // A second pump must not restart again, so the request is consumed by the first one.
    instance->pump();
    EXPECT_EQ(instance->host().calls().latency_changed.load(), 2u);
    EXPECT_TRUE(instance->host().violations().empty());
}

// Four callers each run the job 200 times, 800 in all. done is a plain int, so reaching exactly
// 800 also depends on no two jobs running at once, which overlaps checks directly.
TEST(AudioThread, RunsJobsFromSeveralCallersOneAtATime) {
    korvel_host::AudioThread audio;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int done = 0;
    auto job = [&] {
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++done;
        inside.fetch_sub(1);
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) audio.run(job);
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(done, 800);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(Instance, ThreadCheckAnswersForMainAndAudioThreads) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    const clap_host_t* host = instance->host().clap();
    const auto* check = static_cast<const clap_host_thread_check_t*>(
        host->get_extension(host, CLAP_EXT_THREAD_CHECK));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->is_main_thread(host));
    EXPECT_FALSE(check->is_audio_thread(host));
    bool main_there = true;
    bool audio_there = false;
    // main_there and audio_there are read right after on_audio, so the test relies on it having
    // run the lambda before it returns.
    instance->on_audio([&] {
        main_there = check->is_main_thread(host);
        audio_there = check->is_audio_thread(host);
    });
    EXPECT_FALSE(main_there);
    EXPECT_TRUE(audio_there);
}

// The expected list follows call order. The first request_flush comes from the main thread and is
// not recorded. tail.changed breaks two rules, so it adds two entries.
TEST(Instance, HostRecordsCallsOnTheWrongThreadOrState) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    const clap_host_t* host = instance->host().clap();
    const auto* params =
        static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
    const auto* latency =
        static_cast<const clap_host_latency_t*>(host->get_extension(host, CLAP_EXT_LATENCY));
    const auto* tail =
        static_cast<const clap_host_tail_t*>(host->get_extension(host, CLAP_EXT_TAIL));
    ASSERT_TRUE(params && latency && tail);
    params->request_flush(host);
    EXPECT_TRUE(instance->host().violations().empty());
    latency->changed(host);  // outside activate
    instance->on_audio([&] {
        params->request_flush(host);
        params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    });
    tail->changed(host);  // off the audio thread, and the fixture has no tail
    const std::vector<std::string> violations = instance->host().violations();
    const std::vector<std::string> want = {
        "latency.changed outside activate",
        "params.request_flush from the audio thread",
        "called off the main thread: params.rescan",
        "tail.changed off the audio thread",
        "called without the matching plug-in extension: tail.changed",
    };
    EXPECT_EQ(violations, want);
}

// Two requests before a take collapse into one pending flag that take clears, while the call
// counter still counts both.
TEST(Host, KeepsAFlushRequestUntilTaken) {
    korvel_host::Host host;
    host.set_phase(korvel_host::Phase::active);
    const auto* params = static_cast<const clap_host_params_t*>(
        host.clap()->get_extension(host.clap(), CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(host.take_flush_request());
    params->request_flush(host.clap());
    params->request_flush(host.clap());
    EXPECT_TRUE(host.take_flush_request());
    EXPECT_FALSE(host.take_flush_request());
    EXPECT_EQ(host.calls().request_flush.load(), 2u);
}

// With offer_extensions off, get_extension returns nullptr, so the fixture cannot announce latency
// and the counter stays 0, yet processing must still be clean.
TEST(Instance, HostWithoutExtensionsStillDrivesThePlugin) {
    auto library = open_fixture();
    auto instance = create(*library, {.offer_extensions = false});
    ASSERT_NE(instance, nullptr);
    const clap_host_t* host = instance->host().clap();
    EXPECT_EQ(host->get_extension(host, CLAP_EXT_THREAD_CHECK), nullptr);
    ASSERT_TRUE(instance->activate(44100, 1, 64));
    EXPECT_EQ(instance->host().calls().latency_changed.load(), 0u);
    ProcessOptions options;
    options.block_size = 64;
    ProcessReport report;
    ASSERT_TRUE(korvel_host::process_signal(*instance, ramp(2, 300), options, &report).ok());
    EXPECT_TRUE(report.clean());
}

TEST(Processing, AppliesAutomationAtItsSample) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->activate(48000, 1, 256));
    const Signal input = ramp(2, 512);
    ProcessOptions options;
    options.block_size = 256;
    // Frame 300 lies in the second 256-frame block, at offset 44, so sample-accurate timing is
    // checked inside a block as well as at its start.
    options.automation = {{100, FIXTURE_PARAM_GAIN, 0.5}, {300, FIXTURE_PARAM_GAIN, 2.0}};
    auto output = korvel_host::process_signal(*instance, input, options);
    ASSERT_TRUE(output.ok()) << output.error();
    for (uint32_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < 512; ++i) {
            // Exact float equality holds only if the fixture multiplies each sample by exactly the
            // gain in force at that frame. With gain 1.0 before frame 100, 0.5 until 300 and 2.0
            // after, frame 300 itself gets 2.0.
            const float gain = i < 100 ? 1.0f : i < 300 ? 0.5f : 2.0f;
            ASSERT_EQ(output.value().channels[c][i], input.channels[c][i] * gain) << c << " " << i;
        }
    }
    EXPECT_EQ(instance->param_value(FIXTURE_PARAM_GAIN), 2.0);
}

TEST(Processing, OutputDoesNotDependOnBlockSizeOrBufferSharing) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->activate(48000, 1, 4096));
    const Signal input = ramp(2, 5000);
    ProcessOptions options;
    // The gain left by one run must not leak into the next, so each run starts by setting it.
    options.automation = {{0, FIXTURE_PARAM_GAIN, 1.0},
                          {1234, FIXTURE_PARAM_GAIN, 0.25},
                          {4097, FIXTURE_PARAM_GAIN, 1.5}};
    std::vector<Signal> outputs;
    // Three block sizes, each run with separate and then shared buffers, give six outputs. A
    // seventh run with random_blocks_seed set follows, and all are compared with the first.
    for (uint32_t block : {1u, 64u, 4096u}) {
        for (bool in_place : {false, true}) {
            options.block_size = block;
            options.in_place = in_place;
            auto out = korvel_host::process_signal(*instance, input, options);
            ASSERT_TRUE(out.ok()) << out.error();
            outputs.push_back(out.value());
        }
    }
    options.block_size = 1000;
    options.random_blocks_seed = 7;
    outputs.push_back(korvel_host::process_signal(*instance, input, options).value());
    for (size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ(outputs[k].channels, outputs[0].channels) << k;
}

TEST(Processing, ReportsWhatAMisbehavingPluginDoes) {
    struct Case {
        uint32_t bits;
        bool in_place;
        // A pointer to the ProcessReport counter expected to rise for that case.
        uint64_t ProcessReport::*counter;
    };
    const Case cases[] = {
        {FIXTURE_WRITE_PAST_END, false, &ProcessReport::written_past_end},
        {FIXTURE_WRITE_PAST_END, true, &ProcessReport::written_past_end},
        {FIXTURE_WRITE_INPUT, false, &ProcessReport::input_modified},
        {FIXTURE_FALSE_CONSTANT, false, &ProcessReport::false_constant_mask},
    };
    auto library = open_fixture();
    for (const Case& c : cases) {
        // A fresh instance for each case keeps misbehave bits set by one case from reaching the
        // next.
        auto instance = create(*library);
        ASSERT_TRUE(instance->activate(48000, 1, 128));
        ProcessOptions options;
        options.block_size = 128;
        options.in_place = c.in_place;
        // The bits are set at frame 0 through automation, so the fixture misbehaves from its first
        // block.
        options.automation = {{0, FIXTURE_PARAM_MISBEHAVE, double(c.bits)}};
        ProcessReport report;
        ASSERT_TRUE(korvel_host::process_signal(*instance, ramp(2, 256), options, &report).ok());
        EXPECT_GT(report.*(c.counter), 0u) << c.bits;
        EXPECT_FALSE(report.clean()) << c.bits;
    }
}

TEST(Processing, SendsTransportNotesAndConstantMasksAsAsked) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_TRUE(instance->activate(48000, 1, 100));
    ProcessOptions options;
    options.block_size = 100;
    options.transport_interval = 1;
    options.note_interval = 3;
    options.constant_mask = true;
    options.automation = {{50, FIXTURE_PARAM_GAIN, 0.5}};
    ProcessReport report;
    ASSERT_TRUE(
        korvel_host::process_signal(*instance, Signal::silence(2, 300), options, &report).ok());
    EXPECT_TRUE(report.clean());
    // Per block: 100 transport events, 33 or 34 note events and the automation all fit.
    options.block_size = 100;
    options.transport_interval = 0;
    options.note_interval = 0;
    // Transport and note events are off here, so the 1000 events at frame 10 of one 100-frame
    // block overflow the list by themselves.
    options.automation.assign(1000, {10, FIXTURE_PARAM_GAIN, 0.5});
    EXPECT_STREQ(korvel_host::process_signal(*instance, Signal::silence(2, 100), options).error(),
                 "The host's event list overflowed");
}

TEST(Processing, CountsAllocationsOnlyWhileInsideProcess) {
    auto library = open_fixture();
    auto instance = create(*library);
    ASSERT_TRUE(instance->activate(48000, 1, 64));
    ProcessOptions options;
    options.block_size = 64;
    ProcessReport report;
    // Without misbehave bits, nothing inside process allocates or frees across all 10 blocks.
    ASSERT_TRUE(korvel_host::process_signal(*instance, ramp(2, 640), options, &report).ok());
    EXPECT_EQ(report.allocations.allocations, 0u);
    EXPECT_EQ(report.allocations.frees, 0u);

    // With 64-frame blocks, frame 320 starts block 5, so blocks 5 through 9 are the ones that
    // allocate. That gives the expected 5, one allocation and one free per block. The same report
    // is reused, so the counts must cover this run only.
    options.automation = {{320, FIXTURE_PARAM_MISBEHAVE, double(FIXTURE_ALLOCATE)}};
    ASSERT_TRUE(korvel_host::process_signal(*instance, ramp(2, 640), options, &report).ok());
    // The library's own operator new, reached through the dynamic linker, is counted too.
    EXPECT_EQ(report.allocations.allocations, 5u);
    EXPECT_EQ(report.allocations.frees, 5u);
}

TEST(State, RoundTripsThroughShortReadsAndWrites) {
    auto library = open_fixture();
    auto first = create(*library);
    auto second = create(*library);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->activate(48000, 1, 64));
    ProcessOptions options;
    options.block_size = 64;
    options.automation = {{10, FIXTURE_PARAM_GAIN, 0.75}};
    ASSERT_TRUE(korvel_host::process_signal(*first, ramp(2, 64), options).ok());
    // Chunk sizes of 1 byte, 7 bytes (24 splits into 7, 7, 7 and 3) and unlimited test short reads
    // and writes both ways, including a partial final chunk.
    for (size_t chunk : {size_t{1}, size_t{7}, SIZE_MAX}) {
        auto saved = first->save_state(chunk);
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.value().size(), size_t{FIXTURE_STATE_SIZE});
        EXPECT_TRUE(second->load_state(saved.value(), chunk));
        EXPECT_EQ(second->param_value(FIXTURE_PARAM_GAIN), 0.75);
    }
    // Loading an empty state must fail.
    EXPECT_FALSE(second->load_state({}));
}

TEST(KorvelHost, InfoAndStateCommandsReportTheFixture) {
    using host_test::run_program;
    const auto [status, info] = run_program(KORVEL_HOST_PATH, {"info", FIXTURE_PATH});
    EXPECT_EQ(status, 0);
    // Each listed fragment must appear somewhere in the info output. Field labels are padded with
    // spaces, so each fragment includes that padding.
    for (const char* want :
         {"id            " FIXTURE_PLUGIN_ID, "features      audio-effect, stereo",
          "audio configurations (2)", "id 1 \"Mono\"", "parameters (2)", "Gain",
          "default text \"1.00 x\"", "latency at 48000 Hz  64 samples"}) {
        EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
    }
    const auto state =
        run_program(KORVEL_HOST_PATH, {"state", FIXTURE_PATH}, "", host_test::Output::binary);
    EXPECT_EQ(state.status, 0);
    const double values[2] = {1.0, 0.0};
    // The length 8 keeps the signature's trailing NUL bytes, and the defaults gain 1.0 and
    // misbehave 0.0 follow as raw doubles in the host's byte order.
    const std::string want = std::string(FIXTURE_STATE_SIGNATURE, 8) +
                             std::string(reinterpret_cast<const char*>(values), sizeof values);
    EXPECT_EQ(state.out, want);

    const char* quiet = host_test::null_device();
    // A missing library and an unknown command must both end with a nonzero exit status.
    EXPECT_NE(run_program(KORVEL_HOST_PATH, {"info", "/nonexistent.clap"}, quiet).status, 0);
    EXPECT_NE(run_program(KORVEL_HOST_PATH, {"frobnicate"}, quiet).status, 0);
}

}  // namespace
