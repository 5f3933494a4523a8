/*
 * Drives KorvelPlugin the way a host does: initialize with a rate and a channel layout, process
 * blocks, reset, and read the shared link that carries snapshots and the delta-listen flag. The
 * helpers build an InitContext, wrap two vectors in a Buffer, and generate a half-amplitude sine.
 * The tests cover the state before initialization, latency and snapshot interval for each rate,
 * refused initializations that must leave all state as it was, the generation counter and the
 * output delay. They also cover snapshot timing and a comparison against a Suppressor fed one
 * sample at a time across irregular block sizes.
 */
#include "korvel/korvel_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "korvel/descriptor.h"
#include "korvel/read_settings.h"

namespace korvel {
namespace {

const fw::AudioConfig kStereo{2, 2, ""};
const fw::AudioConfig kMono{1, 1, ""};

// Returns whether initialization succeeded. When a pointer is given, it also copies out the
// latency the plug-in reported through the context, and leaves the value untouched if none was
// reported.
bool initialize(KorvelPlugin& p, float rate, const fw::AudioConfig& audio = kStereo,
                std::uint32_t* latency = nullptr) {
    fw::InitContext context;
    const bool ok = p.initialize(audio, {rate, 1, 4096}, context);
    if (latency && context.latency()) *latency = *context.latency();
    return ok;
}

// Runs `frames` samples of a tone through the plug-in in one piece.
fw::ProcessStatus run(KorvelPlugin& p, std::vector<float>& left, std::vector<float>& right,
                      std::uint32_t channels = 2) {
    // Both pointers are always passed; channels decides how many the plug-in sees, so with 1 the
    // right vector must stay untouched.
    float* ch[2] = {left.data(), right.data()};
    fw::Buffer b{ch, channels, static_cast<std::uint32_t>(left.size())};
    return p.process(b);
}

std::vector<float> tone(std::size_t n, float hz, float rate) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / rate);
    }
    return v;
}

// Before initialize there is no engine. The interval is already 1600, matching the 48 kHz case
// below. Process leaves the buffer as it is and returns Normal rather than KeepAlive, and the
// sample counter does not move. The link is also checked for 128-byte alignment.
TEST(KorvelPlugin, StartsWithoutEngineAndProcessesNothing) {
    KorvelPlugin p;
    EXPECT_EQ(p.suppressor(), nullptr);
    EXPECT_EQ(p.snapshot_interval(), 1600u);
    EXPECT_EQ(p.params()->editor_window->size(), (fw::WindowSize{1180, 760}));
    EXPECT_EQ(p.link()->generation.load(), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.link().get()) % 128, 0u);
    std::vector<float> l(64, 0.25f), r(64, 0.25f);
    EXPECT_EQ(run(p, l, r), fw::ProcessStatus::Normal);
    EXPECT_EQ(l, std::vector<float>(64, 0.25f));
    EXPECT_EQ(p.sample_counter(), 0u);
}

TEST(KorvelPlugin, InitializeReportsLatencyAndIntervalPerRate) {
    struct Case {
        float rate;
        std::uint32_t latency;
        std::uint64_t interval;
    };
    // Latency doubles with each rate family: 2048 up to 48 kHz, 4096 at 88.2 and 96 kHz, 8192
    // above that. The interval is rate / 30, e.g. 44100 / 30 = 1470. One successful initialize
    // raises generation from 0 to 1.
    for (const Case& c :
         {Case{44100, 2048, 1470}, Case{48000, 2048, 1600}, Case{88200, 4096, 2940},
          Case{96000, 4096, 3200}, Case{176400, 8192, 5880}, Case{192000, 8192, 6400}}) {
        KorvelPlugin p;
        std::uint32_t latency = 0;
        ASSERT_TRUE(initialize(p, c.rate, kStereo, &latency)) << c.rate;
        EXPECT_EQ(latency, c.latency);
        EXPECT_EQ(p.snapshot_interval(), c.interval);
        EXPECT_EQ(p.link()->generation.load(), 1u);
    }
}

TEST(KorvelPlugin, RefusalsKeepThePreviousState) {
    KorvelPlugin p;
    ASSERT_TRUE(initialize(p, 48000));
    const Suppressor* engine = p.suppressor();
    p.link()->delta_listen = 1;
    // An unlisted rate (44000), zero and NaN are refused, and so are three channels and zero
    // inputs.
    for (float rate : {44000.0f, 0.0f, std::nanf("")}) EXPECT_FALSE(initialize(p, rate));
    EXPECT_FALSE(initialize(p, 48000, {3, 3, ""}));
    EXPECT_FALSE(initialize(p, 48000, {0, 2, ""}));
    p.params()->depth.set_plain(50);  // out of range: the engine refuses the settings
    EXPECT_FALSE(initialize(p, 96000));
    EXPECT_EQ(p.suppressor(), engine);
    EXPECT_EQ(p.snapshot_interval(), 1600u);
    EXPECT_EQ(p.link()->generation.load(), 1u);
    // A successful initialize clears delta_listen (see the next test), so its staying at 1 shows
    // that none of these refusals reached that point.
    EXPECT_EQ(p.link()->delta_listen.load(), 1);
}

TEST(KorvelPlugin, InitializeThenResetRaisesGenerationByTwoAndClearsDelta) {
    KorvelPlugin p;
    p.link()->delta_listen = 1;
    ASSERT_TRUE(initialize(p, 48000));
    EXPECT_EQ(p.link()->delta_listen.load(), 0);
    p.link()->delta_listen = 1;
    // reset raises generation again and clears delta_listen, as initialize did; without an engine
    // it still raises generation from 0 to 1.
    p.reset();
    EXPECT_EQ(p.link()->generation.load(), 2u);
    EXPECT_EQ(p.link()->delta_listen.load(), 0);
    KorvelPlugin none;
    none.reset();  // without an engine too
    EXPECT_EQ(none.link()->generation.load(), 1u);
}

TEST(KorvelPlugin, ZeroFramesApplyNothingElse) {
    KorvelPlugin p;
    ASSERT_TRUE(initialize(p, 48000));
    std::vector<float> l, r;
    // Once an engine exists, an empty block reports KeepAlive and touches neither the counter nor
    // the snapshot queue.
    EXPECT_EQ(run(p, l, r), fw::ProcessStatus::KeepAlive);
    EXPECT_EQ(p.sample_counter(), 0u);
    EXPECT_TRUE(p.link()->snapshots.empty());
}

TEST(KorvelPlugin, OutputIsTheInputDelayedByTheFftSize) {
    KorvelPlugin p;
    p.params()->depth.set_plain(0);  // nothing is cut
    ASSERT_TRUE(initialize(p, 48000));
    const std::vector<float> in = tone(8192, 440, 48000);
    std::vector<float> l = in, r = in;
    EXPECT_EQ(run(p, l, r), fw::ProcessStatus::KeepAlive);
    // The first 2048 samples, the latency at 48 kHz, are silence. Samples 2048..4095 are not
    // compared. From 4096 on, output sample i equals input sample i - 2048 within 1e-4.
    for (std::size_t i = 0; i < 2048; ++i) ASSERT_NEAR(l[i], 0.0f, 1e-6f) << i;
    for (std::size_t i = 4096; i < 8192; ++i) ASSERT_NEAR(l[i], in[i - 2048], 1e-4f) << i;
    EXPECT_EQ(l, r);
}

TEST(KorvelPlugin, SnapshotTicksEveryIntervalAndOnlyWithAFreshFrame) {
    KorvelPlugin p;
    ASSERT_TRUE(initialize(p, 44100));
    std::vector<float> l = tone(1469, 1000, 44100), r = l;
    run(p, l, r);
    EXPECT_EQ(p.sample_counter(), 1469u);
    EXPECT_TRUE(p.link()->snapshots.empty());
    std::vector<float> one(1, 0.1f), one_r(1, 0.1f);
    run(p, one, one_r);  // sample 1470: the first tick
    EXPECT_EQ(p.sample_counter(), 0u);
    Snapshot s;
    ASSERT_TRUE(p.link()->snapshots.pop(s));
    EXPECT_EQ(s.sample_rate, 44100.0f);
    // Taking the snapshot clears the engine's ready flag, so a later tick needs a new frame before
    // it can push again.
    EXPECT_FALSE(p.suppressor()->snapshot_ready());
    // Three ticks at 1470 with a hop of 256 each carry a frame; the queue keeps the newest.
    std::vector<float> more = tone(1470 * 5, 1000, 44100), more_r = more;
    run(p, more, more_r);
    int count = 0;
    while (p.link()->snapshots.pop(s)) ++count;
    EXPECT_EQ(count, 3);
}

TEST(KorvelPlugin, TickWithoutAFreshFrameRestartsTheCount) {
    KorvelPlugin p;
    ASSERT_TRUE(initialize(p, 48000));
    std::vector<float> l(1599, 0.1f), r(1599, 0.1f);
    run(p, l, r);
    ASSERT_TRUE(p.link()->snapshots.empty());
    // A new engine has no frame yet, and activation leaves the count where it was: the tick
    // at sample 1600 finds no fresh frame, pushes nothing and still starts counting again.
    ASSERT_TRUE(initialize(p, 48000));
    ASSERT_EQ(p.sample_counter(), 1599u);
    std::vector<float> one(1, 0.1f), one_r(1, 0.1f);
    run(p, one, one_r);
    EXPECT_EQ(p.sample_counter(), 0u);
    EXPECT_TRUE(p.link()->snapshots.empty());
    // The next tick, 1600 samples on, carries the new engine's frame.
    std::vector<float> more(1600, 0.1f), more_r(1600, 0.1f);
    run(p, more, more_r);
    Snapshot s;
    EXPECT_TRUE(p.link()->snapshots.pop(s));
    EXPECT_TRUE(p.link()->snapshots.empty());
}

TEST(KorvelPlugin, DeltaActsOnlyWhileTheEditorIsOpen) {
    const std::vector<float> in = tone(6144, 3000, 48000);
    // Each render uses a new plug-in, so only the editor state and the flag differ between runs.
    // With the editor closed the flag changes nothing; with it open the output differs.
    const auto render = [&](bool open, std::uint8_t delta) {
        KorvelPlugin p;
        EXPECT_TRUE(initialize(p, 48000));
        p.params()->editor_window->set_open(open);
        p.link()->delta_listen = delta;
        std::vector<float> l = in, r = in;
        run(p, l, r);
        return l;
    };
    const std::vector<float> plain = render(false, 0);
    EXPECT_EQ(render(false, 1), plain);
    EXPECT_NE(render(true, 1), plain);
}

TEST(KorvelPlugin, MonoPassesZeroRightAndWritesOnlyChannelZero) {
    KorvelPlugin p;
    p.params()->depth.set_plain(0);
    ASSERT_TRUE(initialize(p, 48000, kMono));
    EXPECT_EQ(p.suppressor()->channels(), 1u);
    // Right is filled with 9.0 so that any write to it would show. The left check at 3000 reads
    // input sample 952, inside the delayed span.
    std::vector<float> l = tone(4096, 440, 48000), r(4096, 9.0f);
    const std::vector<float> in = l;
    run(p, l, r, 1);
    EXPECT_EQ(r, std::vector<float>(4096, 9.0f));
    EXPECT_NEAR(l[3000], in[3000 - 2048], 1e-4f);
}

// Compares bit patterns rather than values, so NaNs and signed zeros must match exactly. The empty
// check keeps memcmp away from the data pointers of empty vectors.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The plug-in runs the engine in pieces of its host's blocks; whatever the block sizes, its
// output and the snapshots it hands on are those of the engine fed one sample at a time, with a
// snapshot taken at every interval's end that has a fresh frame.
TEST(KorvelPlugin, HostBlocksOfAnySizeMatchTheEngineSampleBySample) {
    for (const fw::AudioConfig& audio : {kStereo, kMono}) {
        const std::uint32_t channels = audio.main_input_channels;
        SCOPED_TRACE(channels);
        KorvelPlugin p;
        p.params()->mix.set_plain(70);
        ASSERT_TRUE(initialize(p, 48000, audio));
        // The reference engine gets the same rate and channel count, and the settings read from
        // the plug-in's parameters, including the mix of 70.
        auto reference = std::move(Suppressor::create(48000, channels).value());
        ASSERT_TRUE(reference->apply_settings(read_settings(*p.params())).ok());
        const std::uint64_t interval = p.snapshot_interval();
        std::uint64_t count = 0;
        std::vector<Snapshot> want;

        const std::vector<float> in = tone(30000, 1000, 48000);
        // Block sizes cycle through this list. They straddle the 1600-sample interval and include
        // an empty block, and the 4000 block spans two ticks. The first two blocks, 1 then 1599,
        // end exactly on the first tick.
        const std::size_t sizes[] = {1, 1599, 1600, 1601, 37, 0, 4000, 3200, 2, 255};
        std::size_t t = 0;
        for (std::size_t b = 0; t < in.size(); ++b) {
            const std::size_t n = std::min(sizes[b % std::size(sizes)], in.size() - t);
            std::vector<float> l(in.begin() + t, in.begin() + t + n), r = l;
            // Right is left scaled by -0.5, so swapped or mixed channels would show up as a
            // mismatch.
            for (float& x : r) x *= -0.5f;
            std::vector<float> want_l(n), want_r(n);
            for (std::size_t i = 0; i < n; ++i) {
                const StereoSample o = reference->process_sample(l[i], r[i], false);
                want_l[i] = o.left;
                want_r[i] = o.right;
                // Mirrors the plug-in's tick: at each interval's end a snapshot is taken only if a
                // fresh frame is ready, and the count restarts either way.
                if (++count >= interval) {
                    if (reference->snapshot_ready()) {
                        reference->clear_snapshot_ready();
                        want.push_back(reference->snapshot());
                    }
                    count = 0;
                }
            }
            run(p, l, r, channels);
            ASSERT_TRUE(same_bits(l, want_l)) << t;
            if (channels == 2) {
                ASSERT_TRUE(same_bits(r, want_r)) << t;
            }
            Snapshot got;
            std::size_t k = 0;
            // The snapshots the plug-in queued in this block must match the reference ones in
            // order, no more and no fewer. want is then cleared so the next block compares only
            // its own.
            while (p.link()->snapshots.pop(got)) {
                ASSERT_LT(k, want.size()) << t;
                EXPECT_EQ(got.spectrum_db, want[k].spectrum_db);
                EXPECT_EQ(got.cut_db, want[k].cut_db);
                EXPECT_EQ(got.input_peak, want[k].input_peak);
                EXPECT_EQ(got.output_peak, want[k].output_peak);
                ++k;
            }
            EXPECT_EQ(k, want.size()) << t;
            want.clear();
            // The plug-in's counter must carry across blocks exactly as count does, including
            // through the empty block.
            EXPECT_EQ(p.sample_counter(), count);
            t += n;
        }
    }
}

}  // namespace
}  // namespace korvel
