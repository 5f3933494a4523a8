/*
 * Implements the shared fixture. SetUpTestSuite opens the plug-in library once per suite into a
 * static pointer, TearDownTestSuite closes it, and every test's make and make_active create
 * instances from it in between. run wraps process_signal and turns its conformance report into
 * test expectations. The expect helpers check the host's recorded violations and its main-thread
 * request counters. test_signal and param_id give tests reproducible inputs and the numeric
 * parameter ids.
 */
#include "korvel_fixture.h"

#include <cmath>
#include <numbers>
#include <random>

namespace korvel_test {

PluginLibrary* Korvel::library = nullptr;

clap_id param_id(const std::string& text) {
    uint32_t h = 0;
    // Multiplies by 31 and adds each byte, wrapping in 32 bits; for "ab" that is 97 * 31 + 98 =
    // 3105.
    for (unsigned char byte : text) h = h * 31u + byte;
    // Clearing the top bit means the result never equals CLAP_INVALID_ID, which is UINT32_MAX.
    return h & 0x7fffffffu;
}

Signal test_signal(uint32_t channels, size_t frames, double rate, uint32_t seed) {
    Signal signal = Signal::silence(channels, frames);
    // A fixed seed makes the signal identical on every call, so tests can compare outputs exactly.
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (uint32_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The 2500 Hz partial is shifted by c radians per channel, so the channels differ.
            // With 0.3 + 0.15 + 0.1, no sample exceeds 0.55 in magnitude.
            const double partials = 0.3 * std::sin(2 * std::numbers::pi * 2500 * t + c) +
                                    0.15 * std::sin(2 * std::numbers::pi * 6100 * t);
            signal.channels[c][i] = static_cast<float>(partials) + noise(random);
        }
    }
    return signal;
}

void Korvel::SetUpTestSuite() {
    std::string detail;
    auto opened = PluginLibrary::open(KORVEL_PATH, &detail);
    ASSERT_TRUE(opened.ok()) << opened.error() << ": " << detail;
    // The unique_ptr is released into the static raw pointer so that it outlives each test;
    // TearDownTestSuite deletes it.
    library = opened.value().release();
    library->keep_mapped();
}

void Korvel::TearDownTestSuite() {
    delete library;
    library = nullptr;
}

std::unique_ptr<Instance> Korvel::make(const korvel_host::HostOptions& options) {
    // A null library means SetUpTestSuite failed; callers get nullptr and fail on their own
    // ASSERT_NE.
    if (library == nullptr) return nullptr;
    auto instance = Instance::create(*library, PLUGIN_ID, options);
    // EXPECT, not ASSERT, because gtest's ASSERT macros only compile in functions returning void.
    EXPECT_TRUE(instance.ok()) << instance.error();
    return instance.ok() ? std::move(instance.value()) : nullptr;
}

std::unique_ptr<Instance> Korvel::make_active(double rate, uint32_t max_frames) {
    auto instance = make();
    if (instance == nullptr) return nullptr;
    // A minimum frame count of 1 lets the host send blocks of any length up to max_frames.
    EXPECT_TRUE(instance->activate(rate, 1, max_frames)) << rate;
    return instance;
}

Signal Korvel::run(Instance& instance, const Signal& input, const ProcessOptions& options) {
    ProcessReport report;
    auto output = korvel_host::process_signal(instance, input, options, &report);
    EXPECT_TRUE(output.ok()) << output.error();
    EXPECT_TRUE(report.clean()) << "non-finite " << report.non_finite << ", subnormal "
                                << report.subnormal << ", past end " << report.written_past_end
                                << ", input modified " << report.input_modified << ", errors "
                                << report.statuses[CLAP_PROCESS_ERROR] << ", unknown status "
                                << report.unknown_status << ", unordered out events "
                                << report.out_events_unordered << ", late out events "
                                << report.out_events_late;
    // Every block must have returned CONTINUE, so any other status fails the test here,
    // CONTINUE_IF_NOT_QUIET included.
    EXPECT_EQ(report.statuses[CLAP_PROCESS_CONTINUE], report.blocks);
    // An empty Signal on failure lets the caller go on to its own comparisons, which then fail.
    return output.ok() ? output.value() : Signal{};
}

void Korvel::expect_clean_host(const Instance& instance) {
    std::string all;
    // Joining the violations into one string makes a failure message show all of them at once.
    for (const std::string& v : instance.host().violations()) all += v + "\n";
    EXPECT_EQ(all, "");
}

}  // namespace korvel_test

namespace korvel_test {

void Korvel::expect_settled_main_thread(Instance& instance) {
    // The first three pumps answer whatever was pending. After that, the request counts must not
    // grow over three more pumps; if they grew, the plug-in would be re-requesting on every
    // answer.
    for (int i = 0; i < 3; ++i) instance.pump();
    const korvel_host::HostCalls& calls = instance.host().calls();
    const uint32_t callbacks = calls.request_callback.load();
    const uint32_t restarts = calls.request_restart.load();
    for (int i = 0; i < 3; ++i) instance.pump();
    EXPECT_EQ(calls.request_callback.load(), callbacks);
    EXPECT_EQ(calls.request_restart.load(), restarts);
}

}  // namespace korvel_test
