/*
 * Drives the active plug-in through process: latency per sample rate, tail reporting, sample-exact
 * automation, parameter events with note id 0, malformed blocks, outputs that are independent of
 * block size, buffer sharing, reset and concurrency, denormal and silent input, and the absence of
 * heap use during process. Most tests go through the fixture's run, which holds every block to the
 * host's conformance report. process_one_block builds a clap_process_t by hand for blocks that run
 * would not produce. busy_automation supplies dense, reproducible parameter and modulation changes
 * for many of the tests.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "alloc_counter/alloc_counter.h"
#include "korvel_fixture.h"

namespace korvel_test {
namespace {

// Automation for several parameters at irregular frames, values and modulations in range.
std::vector<ParamPoint> busy_automation(size_t frames, uint32_t step, uint32_t seed) {
    // Sixteen parameters, covering the main controls and the second Focus band.
    const char* ids[] = {"depth",   "sharpness",     "threshold",  "ratio",
                         "attack",  "release",       "low",        "high",
                         "mix",     "output",        "tone-guard", "frequency_2",
                         "width_2", "sensitivity_2", "enabled_2",  "knee"};
    std::minstd_rand random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ParamPoint> points;
    // Gaps are 1 + random % (2 * step) frames, so they run from 1 to 2 * step and average about
    // step; with step 3000 that is 1 to 6000.
    for (uint64_t frame = 0; frame < frames; frame += 1 + random() % (2 * step)) {
        const std::string id = ids[random() % std::size(ids)];
        double value = unit(random);
        // Knee is stepped, so its value is rounded to 0 or 1 and it is never modulated.
        if (id == "knee") value = std::round(value);
        // About one point in four is a modulation, its value shifted down by 0.5 so it lies in
        // -0.5..0.5.
        const bool modulation = id != "knee" && random() % 4 == 0;
        points.push_back({frame, param_id(id), modulation ? value - 0.5 : value, modulation});
    }
    return points;
}

// One block of the given buffers and events between a start and a stop of processing.
clap_process_status process_one_block(Instance& instance, clap_audio_buffer_t& in,
                                      clap_audio_buffer_t& out, uint32_t frames,
                                      const korvel_host::InputEvents& events) {
    korvel_host::OutputEvents out_events;
    clap_process_t process{};
    // CLAP uses -1 for a steady time that is not available.
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = &in;
    process.audio_outputs = &out;
    // Exactly one port each way, matching the single main port of both configurations.
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = events.list();
    process.out_events = out_events.list();
    clap_process_status status = CLAP_PROCESS_ERROR;
    // The whole sequence runs on the instance's audio thread. If start fails, process is never
    // called and ERROR is returned.
    instance.on_audio([&] {
        if (!instance.start_processing_on_audio()) return;
        status = instance.process_on_audio(process);
        instance.stop_processing_on_audio();
    });
    return status;
}

TEST_F(Korvel, LatencyFollowsTheRateAndOtherRatesAreRefused) {
    struct Case {
        double rate;
        uint32_t latency;
    };
    // The latency doubles with each doubling of the rate band: 2048 at 44.1 and 48 kHz, 4096 at
    // 88.2 and 96 kHz, 8192 at 176.4 and 192 kHz.
    const Case cases[] = {{44100, 2048}, {48000, 2048},  {88200, 4096},
                          {96000, 4096}, {176400, 8192}, {192000, 8192}};
    auto instance = make();
    ASSERT_NE(instance, nullptr);
    uint32_t changes = 0;
    uint32_t known = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(instance->activate(c.rate, 1, 512)) << c.rate;
        EXPECT_EQ(instance->latency(), c.latency) << c.rate;
        // Announced only when it differs from the one the host knows; the first it reads.
        changes += known != 0 && known != c.latency;
        known = c.latency;
        EXPECT_EQ(instance->host().calls().latency_changed.load(), changes) << c.rate;
        ProcessOptions options;
        // Each rate processes a quarter second of input before the instance is deactivated for the
        // next rate.
        run(*instance, test_signal(2, static_cast<size_t>(c.rate / 4), c.rate), options);
        instance->deactivate();
    }
    // Rates outside the six supported ones, including an almost-supported 44100.5 and 47999, must
    // make activate fail.
    for (double rate : {1000.0, 8000.0, 22050.0, 32000.0, 44100.5, 47999.0, 384000.0, 768000.0}) {
        EXPECT_FALSE(instance->activate(rate, 1, 512)) << rate;
    }
    // A refusal leaves the instance usable.
    ASSERT_TRUE(instance->activate(96000, 1, 512));
    // 96 kHz gives 4096, the same as in the table above.
    EXPECT_EQ(instance->latency(), 4096u);
    expect_clean_host(*instance);
}

TEST_F(Korvel, TailIsZeroUntilTheFirstPieceThenInfinite) {
    auto instance = make_active(48000, 256);
    ASSERT_NE(instance, nullptr);
    const clap_plugin_tail_t* tail = instance->tail();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->get(instance->plugin()), 0u);
    ProcessOptions options;
    options.block_size = 256;
    // The test starts and stops processing itself, so it can read the tail between those calls.
    options.start_and_stop = false;
    ASSERT_TRUE(instance->start_processing());
    EXPECT_EQ(tail->get(instance->plugin()), 0u);
    run(*instance, test_signal(2, 256, 48000), options);
    // CLAP reads any tail of at least INT32_MAX as infinite.
    EXPECT_GE(tail->get(instance->plugin()), uint32_t{INT32_MAX});
    instance->stop_processing();
    ASSERT_TRUE(instance->start_processing());
    // A new start_processing brings the tail back to 0 until audio is processed again.
    EXPECT_EQ(tail->get(instance->plugin()), 0u);
    instance->stop_processing();
}

TEST_F(Korvel, AutomationActsAtItsSample) {
    const Signal input = test_signal(2, 9000, 48000);
    const clap_id output = param_id("output");
    // 5000 - 4096 = 904, so the change lands inside a block, not at its start.
    constexpr uint64_t AT = 5000;  // 904 frames into the second 4096-frame block
    auto instance = make_active(48000, 4096);
    ASSERT_NE(instance, nullptr);
    ProcessOptions options;
    options.block_size = 4096;
    // An output of 0.5 is the 0 dB default, so the first run is the unchanged reference.
    options.automation = {{0, output, 0.5}};
    const Signal still = run(*instance, input, options);
    options.automation.push_back({AT, output, 0.75});  // +6 dB
    const Signal moved = run(*instance, input, options);
    options.block_size = 1;
    // Single-frame blocks must give the same samples as 4096-frame blocks with the change inside
    // one of them.
    EXPECT_EQ(run(*instance, input, options).channels, moved.channels);
    for (size_t c = 0; c < 2; ++c) {
        size_t first = 0;
        while (first < input.frames() && moved.channels[c][first] == still.channels[c][first]) {
            ++first;
        }
        // Output must match the reference up to sample 5000 and differ from it there, not before
        // and not later.
        EXPECT_EQ(first, AT) << c;
        // The +6 dB step must make that sample louder, not just different.
        EXPECT_GT(std::abs(moved.channels[c][AT]), std::abs(still.channels[c][AT])) << c;
    }
}

TEST_F(Korvel, ParameterEventsActWhateverTheirNoteId) {
    // Some hosts send note id 0 in an event meant for the whole parameter.
    const Signal input = test_signal(2, 9000, 48000);
    const clap_id output = param_id("output");
    const clap_id mix = param_id("mix");
    auto instance = make_active(48000, 4096);
    ASSERT_NE(instance, nullptr);
    ProcessOptions options;
    options.block_size = 4096;
    // Each run starts from the same values and no modulation (an offset stays until changed).
    options.automation = {{0, output, 0.5}, {0, mix, 1.0}, {0, mix, 0.0, true}};
    const Signal still = run(*instance, input, options);
    // The fifth field is the note id, 0 here; the later list leaves it at its default for
    // comparison.
    options.automation = {{0, output, 0.5, false, 0},
                          {0, mix, 1.0, false, 0},
                          {0, mix, 0.0, true, 0},
                          {3000, mix, -0.25, true, 0},
                          {5000, output, 0.75, false, 0}};
    const Signal zero = run(*instance, input, options);
    // The stored value holds the plain automation (0.75), apart from any modulation.
    EXPECT_EQ(instance->param_value(output), 0.75);
    options.automation = {{0, output, 0.5},
                          {0, mix, 1.0},
                          {0, mix, 0.0, true},
                          {3000, mix, -0.25, true},
                          {5000, output, 0.75}};
    const Signal whole = run(*instance, input, options);
    // The automation must really change the output, or the equality that follows would prove
    // nothing.
    EXPECT_NE(zero.channels, still.channels);
    EXPECT_EQ(zero.channels, whole.channels);
}

TEST_F(Korvel, HostileBlocksStayInsideTheBuffersAndReturn) {
    constexpr uint32_t FRAMES = 64;
    constexpr uint32_t NOTE = UINT32_MAX - 1;  // an entry that is a note-on, not a value
    struct Case {
        const char* name;
        // The second member is NOTE for a note-on; any other value adds a depth event at that
        // time.
        std::vector<std::pair<uint32_t, uint32_t>> events;  // time, or NOTE; in list order
        bool null_output_channel = false;
        bool null_input_channel = false;
        uint32_t channels = 2;
    };
    const Case cases[] = {
        {"unsorted around a note", {{10, 0}, {100, NOTE}, {5, 0}}},
        {"descending", {{50, 0}, {40, 0}, {30, 0}, {0, NOTE}}},
        {"at and past the end", {{FRAMES, 0}, {FRAMES + 1, 0}, {UINT32_MAX, 0}, {3, 0}}},
        {"notes past the end", {{UINT32_MAX, NOTE}, {20, 0}, {2, 0}}},
        {"null output channel", {{10, 0}}, true},
        {"null input channel", {{10, 0}}, false, true},
        {"zero channels", {{10, 0}}, false, false, 0},
    };
    auto instance = make_active(48000, FRAMES);
    ASSERT_NE(instance, nullptr);
    const clap_id depth = param_id("depth");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel_host::InputEvents events;
        for (const auto& [time, kind] : c.events) {
            if (kind == NOTE) {
                clap_event_note_t note{};
                // The header fields are size, time, space, type and flags; a note-on in the core
                // space is an event that is not a parameter value.
                note.header = {sizeof note, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
                note.note_id = -1;
                events.push(note.header);
            } else {
                events.push(korvel_host::param_value_event(time, depth, 0.25).header);
            }
        }
        // Exactly as long as the block, so a read or write past it is caught under ASan.
        const Signal input = test_signal(2, FRAMES, 48000);
        std::vector<std::vector<float>> in = input.channels;
        // Output is prefilled with 7.0, so a channel the plug-in leaves untouched can be told
        // apart from one it wrote.
        std::vector<std::vector<float>> out(2, std::vector<float>(FRAMES, 7.0f));
        float* ins[2] = {in[0].data(), c.null_input_channel ? nullptr : in[1].data()};
        float* outs[2] = {out[0].data(), c.null_output_channel ? nullptr : out[1].data()};
        clap_audio_buffer_t in_buffer{ins, nullptr, 2, 0, 0};
        // The output channel count varies by case while the input always reports 2 channels.
        clap_audio_buffer_t out_buffer{outs, nullptr, c.channels, 0, 0};
        const clap_process_status status =
            process_one_block(*instance, in_buffer, out_buffer, FRAMES, events);
        const bool missing = c.null_output_channel || c.channels == 0;
        // Without every output channel the plug-in must skip processing and answer
        // CONTINUE_IF_NOT_QUIET; a null input channel still yields a normal block.
        EXPECT_EQ(status, missing ? CLAP_PROCESS_CONTINUE_IF_NOT_QUIET : CLAP_PROCESS_CONTINUE);
        // Whatever the order of the events, or their times past the end, depth must finish at
        // 0.25.
        EXPECT_NEAR(*instance->param_value(depth), 0.25, 1e-6);
        for (const std::vector<float>& channel : out) {
            for (float v : channel) {
                ASSERT_TRUE(std::isfinite(v));
                // The output starts with the engine's delay (silence); a missing one is untouched.
                ASSERT_EQ(v, missing ? 7.0f : 0.0f);
            }
        }
    }
    expect_clean_host(*instance);
}

TEST_F(Korvel, OutputDoesNotDependOnBlockSizeOrBufferSharing) {
    const Signal input = test_signal(2, 48000, 48000, 4);
    ProcessOptions options;
    // A change about every 3000 frames over one second, with modulations mixed in.
    options.automation = busy_automation(input.frames(), 3000, 21);
    std::vector<Signal> outputs;
    // A fresh instance per run, so that no run inherits another's values or modulations.
    for (uint32_t block : {1u, 64u, 4096u}) {
        for (bool in_place : {false, true}) {
            auto instance = make_active(48000, 4096);
            ASSERT_NE(instance, nullptr);
            options.block_size = block;
            options.in_place = in_place;
            outputs.push_back(run(*instance, input, options));
            expect_clean_host(*instance);
        }
    }
    auto instance = make_active(48000, 4096);
    ASSERT_NE(instance, nullptr);
    options.block_size = 2048;
    options.random_blocks_seed = 77;
    outputs.push_back(run(*instance, input, options));
    // All six runs plus the random-block run must equal the first run bit for bit.
    for (size_t k = 1; k < outputs.size(); ++k) {
        EXPECT_EQ(outputs[k].channels, outputs[0].channels) << "run " << k;
    }
}

TEST_F(Korvel, DepthZeroPassesTheInputDelayedByTheLatency) {
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        for (uint32_t channels : {2u, 1u}) {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(channels);
            auto instance = make();
            ASSERT_NE(instance, nullptr);
            // Configuration 0 is stereo and 1 is mono, in the order checked by
            // OffersStereoThenMono.
            ASSERT_TRUE(instance->select_config(instance->configs()[channels == 2 ? 0 : 1].id));
            ASSERT_TRUE(instance->activate(rate, 1, 1024));
            const uint32_t latency = instance->latency();
            const Signal input = test_signal(channels, static_cast<size_t>(rate / 2), rate, 9);
            ProcessOptions options;
            options.block_size = 1024;
            options.automation = {{0, param_id("depth"), 0.0}};
            const Signal out = run(*instance, input, options);
            float worst = 0;
            for (uint32_t c = 0; c < channels; ++c) {
                for (size_t i = 0; i < input.frames(); ++i) {
                    // The first latency samples must be silent, and each later sample is the input
                    // from latency frames earlier.
                    const float want = i < latency ? 0.0f : input.channels[c][i - latency];
                    worst = std::max(worst, std::abs(out.channels[c][i] - want));
                }
            }
            // Single-precision rounding of the analysis and resynthesis only.
            EXPECT_LT(worst, 2e-6f);
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", worst);
            // Writes the worst error into the test report as a property, so it is recorded when
            // the test passes.
            RecordProperty("worst_null_error", text);
        }
    }
}

TEST_F(Korvel, DenormalInputYieldsNoDenormalOutput) {
    auto instance = make_active(48000, 512);
    ASSERT_NE(instance, nullptr);
    Signal input = Signal::silence(2, 48000);
    for (size_t i = 0; i < input.frames(); ++i) {
        // 1e-40 and 1e-39 are below the smallest normal float (about 1.18e-38), so both channels
        // begin subnormal; channel 1 switches to a 0.5 sine halfway through.
        input.channels[0][i] = (i % 2 ? 1 : -1) * 1e-40f;
        input.channels[1][i] = i < 24000 ? 1e-39f : 0.5f * std::sin(0.05f * i);
    }
    // The subnormal count in run's report must stay at zero.
    run(*instance, input, {});
}

TEST_F(Korvel, ProcessesAtEveryRateAndBlockSize) {
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        for (uint32_t max_frames : {1u, 17u, 100u, 512u, 4096u, 16384u}) {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(max_frames);
            auto instance = make_active(rate, max_frames);
            ASSERT_NE(instance, nullptr);
            ProcessOptions options;
            options.block_size = max_frames;
            // Blocks of random size are used except when max_frames is 1.
            options.random_blocks_seed = max_frames > 1 ? 5 : 0;
            // At least an eighth of a second and three full blocks; at 44.1 kHz with 16384 frames
            // that is max(5512, 49152) = 49152.
            const size_t frames = std::max<size_t>(static_cast<size_t>(rate / 8), 3 * max_frames);
            run(*instance, test_signal(2, frames, rate), options);
            expect_clean_host(*instance);
        }
    }
}

TEST_F(Korvel, ResetAndReactivationStartAfresh) {
    const Signal first = test_signal(2, 20000, 48000, 1);
    const Signal second = test_signal(2, 20000, 48000, 2);
    auto fresh = make_active(48000, 512);
    ASSERT_NE(fresh, nullptr);
    const Signal want = run(*fresh, second, {});

    auto instance = make_active(48000, 512);
    ASSERT_NE(instance, nullptr);
    run(*instance, first, {});
    // After a reset, the second input must give exactly what a fresh instance gave.
    instance->reset();
    EXPECT_EQ(run(*instance, second, {}).channels, want.channels);
    // Deactivating and reactivating must also clear all the state carried over from earlier runs,
    // each time.
    for (int cycle = 0; cycle < 3; ++cycle) {
        instance->deactivate();
        ASSERT_TRUE(instance->activate(48000, 1, 512));
        EXPECT_EQ(run(*instance, second, {}).channels, want.channels);
    }
    // Reset in the middle of processing, between two runs without stop and start.
    ProcessOptions options;
    options.start_and_stop = false;
    ASSERT_TRUE(instance->start_processing());
    run(*instance, first, options);
    // Reset here falls between two runs with processing still started and no stop in between.
    instance->reset();
    EXPECT_EQ(run(*instance, second, options).channels, want.channels);
    instance->stop_processing();
    expect_clean_host(*instance);
}

TEST_F(Korvel, SurvivesFuzzedParametersAndTransport) {
    struct Case {
        uint32_t step;
        uint32_t transport_interval;
        bool bounds;
    };
    // Each case gives the automation step, the transport interval and whether values are pushed to
    // their bounds.
    const Case cases[] = {{10, 0, false}, {100, 1, false}, {1000, 100, true}, {37, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto instance = make_active(48000, 1024);
        ASSERT_NE(instance, nullptr);
        const Signal input = test_signal(2, 48000, 48000, c.step);
        ProcessOptions options;
        options.block_size = 1024;
        options.random_blocks_seed = c.step;
        options.transport_interval = c.transport_interval;
        // Notes arrive at three times the automation step.
        options.note_interval = c.step * 3;
        options.automation = busy_automation(input.frames(), c.step, c.step);
        if (c.bounds) {
            for (ParamPoint& p : options.automation) {
                // Bounds cases push modulations to -1 or +1 and values to 0 or 1, the extremes of
                // the range.
                p.value = p.modulation ? (p.value < 0 ? -1.0 : 1.0) : std::round(p.value);
            }
        }
        // A fixed transport at every block start in one case, a moving one in the others.
        clap_event_transport_t transport = korvel_host::moving_transport(0, 48000);
        // Only the case with interval 100 passes a fixed transport; the others leave it null.
        options.transport = c.transport_interval == 100 ? &transport : nullptr;
        run(*instance, input, options);
        expect_clean_host(*instance);
    }
}

TEST_F(Korvel, SilenceFlaggedConstantComesOutSilent) {
    auto instance = make_active(48000, 512);
    ASSERT_NE(instance, nullptr);
    Signal input = test_signal(2, 30000, 48000);
    constexpr size_t QUIET_FROM = 8192;
    for (auto& channel : input.channels)
        std::fill(channel.begin() + QUIET_FROM, channel.end(), 0.0f);
    ProcessOptions options;
    // Blocks are flagged as constant where their samples are, so the silent tail reaches the
    // plug-in flagged.
    options.constant_mask = true;
    const Signal out = run(*instance, input, options);
    // Once the latency and one analysis frame hold only silence, so does the output.
    for (size_t c = 0; c < 2; ++c) {
        // 8192 + 2 * 2048 = 12288; from there the latency and one analysis frame hold only
        // silence.
        for (size_t i = QUIET_FROM + 2 * 2048; i < input.frames(); ++i) {
            ASSERT_EQ(out.channels[c][i], 0.0f) << c << " " << i;
        }
    }
}

TEST_F(Korvel, ZeroFrameCallLeavesTheBuffersAlone) {
    auto instance = make_active(48000, 64);
    ASSERT_NE(instance, nullptr);
    float left[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    float right[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float* channels[2] = {left, right};
    clap_audio_buffer_t in{channels, nullptr, 2, 0, 0};
    // Input and output share the same arrays, so any write would show in left or right.
    clap_audio_buffer_t out{channels, nullptr, 2, 0, 0};
    EXPECT_EQ(process_one_block(*instance, in, out, 0, korvel_host::InputEvents{}),
              CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(left[0], 0.25f);
    EXPECT_EQ(right[3], 0.5f);
}

TEST_F(Korvel, TwoInstancesRunAtOnce) {
    const Signal a_in = test_signal(2, 96000, 48000, 31);
    const Signal b_in = test_signal(2, 96000, 96000, 32);
    ProcessOptions a_options;
    a_options.automation = busy_automation(a_in.frames(), 500, 1);
    ProcessOptions b_options;
    // 333 frames does not divide the input, so b's last block is shorter.
    b_options.block_size = 333;
    b_options.automation = busy_automation(b_in.frames(), 700, 2);

    Signal a_alone;
    Signal b_alone;
    {
        auto a = make_active(48000, 512);
        auto b = make_active(96000, 512);
        ASSERT_TRUE(a && b);
        a_alone = run(*a, a_in, a_options);
        b_alone = run(*b, b_in, b_options);
    }
    auto a = make_active(48000, 512);
    auto b = make_active(96000, 512);
    ASSERT_TRUE(a && b);
    korvel_host::Signal a_out;
    korvel_host::Signal b_out;
    // Each instance's own audio thread runs at the same time as the other's.
    std::thread ta([&] { a_out = korvel_host::process_signal(*a, a_in, a_options).value(); });
    std::thread tb([&] { b_out = korvel_host::process_signal(*b, b_in, b_options).value(); });
    ta.join();
    tb.join();
    // Running concurrently must not change either output, so the instances share no state that
    // affects their samples.
    EXPECT_EQ(a_out.channels, a_alone.channels);
    EXPECT_EQ(b_out.channels, b_alone.channels);
    expect_clean_host(*a);
    expect_clean_host(*b);
}

TEST_F(Korvel, NeverTouchesTheHeapInsideProcess) {
    // The counter itself must be live in this program, or a zero below would prove nothing.
    alloc_counter::reset();
    {
        alloc_counter::Scope scope;
        void* p = std::malloc(8);
        // The empty asm takes p as an input and clobbers memory, so the compiler cannot remove the
        // malloc and free pair.
        asm volatile("" : : "g"(p) : "memory");
        std::free(p);
    }
    // Exactly one allocation proves the counter sees this program's heap calls.
    ASSERT_EQ(alloc_counter::counts().allocations, 1u);
    {
        // ...and it must see the plug-in's own allocator: saving the state allocates inside it.
        auto instance = make();
        ASSERT_NE(instance, nullptr);
        static uint8_t sink[4096];
        static size_t used = 0;
        // The write callback is a captureless lambda so it converts to a function pointer, which
        // is why sink and used are static.
        clap_ostream_t stream{nullptr, [](const clap_ostream_t*, const void* data, uint64_t size) {
                                  const size_t n = std::min<size_t>(size, sizeof sink - used);
                                  std::memcpy(sink + used, data, n);
                                  used += n;
                                  return static_cast<int64_t>(n);
                              }};
        alloc_counter::reset();
        {
            alloc_counter::Scope scope;
            EXPECT_TRUE(instance->state()->save(instance->plugin(), &stream));
        }
        EXPECT_GT(alloc_counter::counts().allocations, 0u);
        // The state written is 817 bytes, well below the 4096-byte sink, so nothing is cut off.
        EXPECT_EQ(used, 817u);
    }

    for (double rate : {48000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        auto instance = make_active(rate, 512);
        ASSERT_NE(instance, nullptr);
        // Five seconds at 48 kHz and two at 192 kHz, with transport every 4800 frames and dense
        // automation, to reach many blocks.
        const double seconds = rate == 48000 ? 5 : 2;
        const Signal input = test_signal(2, static_cast<size_t>(rate * seconds), rate, 17);
        ProcessOptions options;
        options.block_size = 256;
        options.random_blocks_seed = 3;
        options.transport_interval = 4800;
        options.automation = busy_automation(input.frames(), 64, 23);
        ProcessReport report;
        ASSERT_TRUE(korvel_host::process_signal(*instance, input, options, &report).ok());
        EXPECT_TRUE(report.clean());
        // Over 1000 blocks, so a zero count below reflects sustained processing.
        EXPECT_GT(report.blocks, 1000u);
        EXPECT_EQ(report.allocations.allocations, 0u);
        // No allocation or free may happen during any process call.
        EXPECT_EQ(report.allocations.frees, 0u);
    }
}

}  // namespace
}  // namespace korvel_test
