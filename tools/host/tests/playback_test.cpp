/*
 * Tests a playback that runs an active instance on its own over a looping signal. It checks block
 * timing, the phase the host reports, and how events the plug-in sends from process calls reach
 * the main thread. It also covers an overflowing event buffer, stopping at a processing error and
 * refusing arguments it cannot play. active_fixture opens the fixture and activates it, counting
 * builds a signal whose samples are their own frame numbers, and wait_for polls for a condition.
 * The fixture's probe extension lets a test make the plug-in edit its gain and read back its first
 * input sample and thread faults.
 */
#include "clap_host/playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "clap_host/events.h"
#include "clap_host/instance.h"
#include "clap_host/library.h"
#include "fixture_probe.h"

namespace {

using namespace std::chrono_literals;
using korvel_host::Instance;
using korvel_host::OutputEventRecord;
using korvel_host::Phase;
using korvel_host::Playback;
using korvel_host::PlaybackOptions;
using korvel_host::PluginLibrary;
using korvel_host::Signal;

// The library is declared before the instance, so the instance is destroyed first.
struct Fixture {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<Instance> instance;

    // Reads the probe extension the fixture plug-in exposes under FIXTURE_PROBE_ID; the result is
    // dereferenced without a null check.
    const fixture_probe_t& probe() const {
        const clap_plugin_t* plugin = instance->plugin();
        return *static_cast<const fixture_probe_t*>(
            plugin->get_extension(plugin, FIXTURE_PROBE_ID));
    }
};

// The fixture plug-in, active at 48 kHz with blocks of up to 512 frames.
Fixture active_fixture() {
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
    // returning void; on failure the fixture comes back with a null instance, which callers check.
    Fixture f;
    auto library = PluginLibrary::open(FIXTURE_PATH);
    EXPECT_TRUE(library.ok()) << library.error();
    if (!library) return f;
    f.library = std::move(library.value());
    auto instance = Instance::create(*f.library, FIXTURE_PLUGIN_ID);
    EXPECT_TRUE(instance.ok()) << instance.error();
    if (!instance) return f;
    f.instance = std::move(instance.value());
    // The activation spans 1 to 512 frames, which is why later cases refuse a block size of 0 or
    // 513.
    EXPECT_TRUE(f.instance->activate(48000, 1, 512));
    return f;
}

// Each sample is its own frame number, so a sample read back tells where in the signal it was.
Signal counting(uint32_t channels, size_t frames) {
    // Every channel holds the same ramp 0, 1, 2 and so on, so any channel read back gives the
    // frame.
    Signal signal = Signal::silence(channels, frames);
    for (auto& channel : signal.channels) {
        for (size_t i = 0; i < frames; ++i) channel[i] = static_cast<float>(i);
    }
    return signal;
}

// Polls until the condition holds; false if it still does not after 20 s.
bool wait_for(const std::function<bool()>& done) {
    // A generous deadline for loaded machines; the 2 ms sleep keeps the poll from spinning.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(Playback, LoopsTheSignalInBlocksNoFasterThanRealTime) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    constexpr size_t LENGTH = 1000;  // not a whole number of blocks, so blocks straddle the end
    const auto start = std::chrono::steady_clock::now();
    auto playback = Playback::start(*f.instance, counting(2, LENGTH));
    ASSERT_TRUE(playback.ok()) << playback.error();
    Playback& play = *playback.value();
    EXPECT_EQ(f.instance->host().phase(), Phase::processing);
    // Waits for at least twenty 512-frame blocks to be counted.
    ASSERT_TRUE(wait_for([&] { return play.frames() >= 20 * 512; }));
    // For example, if 0.5 s have passed, at most 24000 + 512 = 24512 frames may have played.
    const uint64_t frames = play.frames();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The first block plays at once, each further one a block period of 48 kHz later.
    EXPECT_LE(frames, static_cast<uint64_t>(elapsed.count() * 48000) + 512);
    play.stop();
    EXPECT_EQ(f.instance->host().phase(), Phase::active);
    // For example, a stop at 10752 frames (21 blocks) puts the last block at 10240, which is 240
    // modulo 1000, so the plug-in's first input sample reads 240.
    const uint64_t stopped = play.frames();
    // Frames are counted in whole blocks, so a stop always lands on a block boundary.
    EXPECT_EQ(stopped % 512, 0u);
    // The last block began 512 frames before the end, at that frame modulo the signal's length.
    EXPECT_EQ(f.probe().first_input(f.instance->plugin()),
              static_cast<float>((stopped - 512) % LENGTH));
    // After a pause, no further block has been counted since the stop.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(play.frames(), stopped);
    // A second stop follows the first, and the checks after it still hold.
    play.stop();
    EXPECT_EQ(play.dropped_events(), 0u);
    EXPECT_FALSE(play.failed());
    EXPECT_EQ(f.probe().thread_faults(f.instance->plugin()), 0u);
    EXPECT_TRUE(f.instance->host().violations().empty());
}

TEST(Playback, HandsTheEditsSentFromProcessCallsToTheMainThread) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    auto playback = Playback::start(*f.instance, counting(2, 4800));
    ASSERT_TRUE(playback.ok()) << playback.error();
    Playback& play = *playback.value();
    // The edit is made from the test thread while blocks are playing, and it asks the host for one
    // flush.
    f.probe().edit_gain(f.instance->plugin(), 1.5);
    EXPECT_EQ(f.instance->host().calls().request_flush.load(), 1u);

    std::vector<OutputEventRecord> events;
    // take_events appends to the vector, so the poll gathers events across several calls.
    ASSERT_TRUE(wait_for([&] {
        play.take_events(events);
        return events.size() >= 3;
    }));
    // One more take shows that nothing beyond the three events arrived.
    play.take_events(events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(events[1].value, 1.5);
    EXPECT_EQ(events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const OutputEventRecord& event : events) {
        EXPECT_EQ(event.param_id, FIXTURE_PARAM_GAIN);
        // Sent at the start of a block that had not been counted yet.
        EXPECT_EQ(event.frame % 512, 0u);
        // Each event's frame lies before the frame count read at this point.
        EXPECT_LT(event.frame, play.frames());
    }
    play.stop();
    // After the stop, the instance itself holds the edited gain.
    EXPECT_EQ(f.instance->param_value(FIXTURE_PARAM_GAIN), 1.5);
    EXPECT_TRUE(f.instance->host().violations().empty());
}

TEST(Playback, FlushesAsAskedOnceNotProcessing) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    auto playback = Playback::start(*f.instance, counting(2, 4800));
    ASSERT_TRUE(playback.ok()) << playback.error();
    Playback& play = *playback.value();
    // The request from the edit while processing waits; the block carries the edit.
    f.probe().edit_gain(f.instance->plugin(), 0.5);
    std::vector<OutputEventRecord> events;
    ASSERT_TRUE(wait_for([&] {
        play.take_events(events);
        return events.size() >= 3;
    }));
    play.stop();
    events.clear();
    play.take_events(events);  // the waiting request, with nothing left to send
    EXPECT_TRUE(events.empty());
    // While stopped, events are stamped with the frame count playback stopped at.
    const uint64_t frames = play.frames();

    // Stopped, the host flushes at once for an edit, and for no other call than the asked one.
    const clap_plugin_t* plugin = f.instance->plugin();
    // Two edits in turn show that each flush happens at once and that a second take finds nothing
    // left.
    for (const double gain : {1.75, 0.25}) {
        f.probe().edit_gain(plugin, gain);
        play.take_events(events);
        ASSERT_EQ(events.size(), 3u) << gain;
        EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(events[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(events[1].value, gain);
        EXPECT_EQ(events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_EQ(events[1].frame, frames);
        EXPECT_EQ(f.instance->param_value(FIXTURE_PARAM_GAIN), gain);
        events.clear();
        play.take_events(events);
        EXPECT_TRUE(events.empty());
    }
    // Without a request the edit waits, until the caller has the host flush anyway.
    f.probe().edit_gain(plugin, 1.0);
    // Taking the flush request here leaves playback none to act on, so the plain take below finds
    // nothing; passing true makes it flush regardless.
    ASSERT_TRUE(f.instance->host().take_flush_request());
    play.take_events(events);
    EXPECT_TRUE(events.empty());
    play.take_events(events, true);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].value, 1.0);
    EXPECT_EQ(f.probe().thread_faults(plugin), 0u);
    EXPECT_TRUE(f.instance->host().violations().empty());
}

TEST(Playback, KeepsTheEventsThatFitAndCountsTheRest) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    // With room for only two events, the begin and value events are kept and the end event is
    // counted as dropped.
    auto playback = Playback::start(*f.instance, counting(2, 4800), {.event_capacity = 2});
    ASSERT_TRUE(playback.ok()) << playback.error();
    Playback& play = *playback.value();
    f.probe().edit_gain(f.instance->plugin(), 0.5);
    ASSERT_TRUE(wait_for([&] { return play.dropped_events() > 0; }));
    play.stop();
    std::vector<OutputEventRecord> events;
    play.take_events(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(play.dropped_events(), 1u);
}

TEST(Playback, StopsProcessingAtAProcessingError) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    // Setting the misbehave parameter to FIXTURE_PROCESS_ERROR before playback starts makes the
    // first process call fail, so no frames are ever counted.
    korvel_host::InputEvents set;
    set.push(
        korvel_host::param_value_event(0, FIXTURE_PARAM_MISBEHAVE, FIXTURE_PROCESS_ERROR).header);
    korvel_host::OutputEvents out;
    f.instance->flush(set, out);
    auto playback = Playback::start(*f.instance, counting(2, 4800));
    ASSERT_TRUE(playback.ok()) << playback.error();
    Playback& play = *playback.value();
    ASSERT_TRUE(wait_for([&] { return play.failed(); }));
    // After the failure, the phase goes back to active without a stop being called.
    EXPECT_TRUE(wait_for([&] { return f.instance->host().phase() == Phase::active; }));
    EXPECT_EQ(play.frames(), 0u);
    play.stop();
    EXPECT_TRUE(f.instance->host().violations().empty());
}

TEST(Playback, RefusesWhatItCannotPlay) {
    Fixture f = active_fixture();
    ASSERT_NE(f.instance, nullptr);
    struct Case {
        Signal signal;
        PlaybackOptions options;
        const char* error;
    } cases[] = {
        {counting(1, 100), {}, "The signal's channel count differs from the main input's"},
        {counting(2, 0), {}, "The signal has no frames"},
        {counting(2, 100), {.block_size = 0}, "The block size lies outside the activated range"},
        {counting(2, 100), {.block_size = 513}, "The block size lies outside the activated range"},
        {counting(2, 100), {.event_capacity = 0}, "The event capacity is zero"},
    };
    // The loop binds by non-const reference so that each case's signal can be moved into start.
    for (Case& c : cases) {
        EXPECT_STREQ(Playback::start(*f.instance, std::move(c.signal), c.options).error(), c.error);
        // A refused start leaves the instance active and not processing.
        EXPECT_EQ(f.instance->host().phase(), Phase::active) << c.error;
    }
    // Once the instance is deactivated, start refuses even a valid signal.
    f.instance->deactivate();
    EXPECT_STREQ(Playback::start(*f.instance, counting(2, 100)).error(),
                 "The instance is not active");
}

}  // namespace
