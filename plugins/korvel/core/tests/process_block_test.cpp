#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine_test_util.h"

namespace korvel {
namespace {

using testing::make_engine;
using testing::Noise;

// How the block form is handed its buffers.
enum class Layout {
    Separate,    // inputs and outputs apart
    InPlace,     // outputs are the input buffers, as the plug-in passes them
    NoRightIn,   // in_right null: the right input reads as 0
    NoRightOut,  // out_right null: the right output is dropped
};

// What happens between blocks.
enum class Moves {
    None,
    Automation,  // mix, output gain, bypass and tone guard change, so the smoothers glide
    Delta,       // DELTA listening turns on and off
};

struct Case {
    const char* name;
    float rate;
    std::uint32_t channels;
    std::vector<std::size_t> blocks;  // block sizes, repeated to the end of the run
    double seconds;
    Layout layout;
    Moves moves;
    bool tone_guard;
    bool hostile;           // NaN, infinities, huge, tiny and subnormal inputs sprinkled in
    bool flush_subnormals;  // the processor's flush-to-zero and denormals-are-zero modes, as hosts
                            // run
};

// Both outputs of a sample come from different noise; a steady tone gives the engine a cut to
// make, so that the wet signal differs from the dry one.
struct Signal {
    Noise noise;
    Noise spikes{0x9e3779b9u};
    float rate;
    bool hostile;
    std::size_t t = 0;

    float hostile_value(float x) {
        const float inf = std::numeric_limits<float>::infinity();
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                             inf,
                             -inf,
                             1e30f,
                             -1e30f,
                             65.0f,
                             -64.5f,
                             1e-25f,
                             -1e-21f,
                             1e-40f,
                             -0.0f,
                             0.0f};
        const float r = spikes.next();
        if (r < 0.98f) return x;
        const std::size_t k = static_cast<std::size_t>((r - 0.98f) / 0.02f * 12.0f);
        return odd[std::min<std::size_t>(k, 11)];
    }

    StereoSample next() {
        const float tone = 0.5f * std::sin(6.2831855f * 1200.0f * static_cast<float>(t++) / rate);
        StereoSample x{0.1f * noise.next() + tone, 0.1f * noise.next() - 0.7f * tone};
        if (hostile) x = {hostile_value(x.left), hostile_value(x.right)};
        return x;
    }
};

// The settings in force at time `seconds`.
Settings settings_at(const Case& c, double seconds) {
    Settings s;
    s.tone_guard = c.tone_guard ? 60.0f : 0.0f;
    if (c.moves != Moves::Automation) return s;
    // A change towards 0 glides for about a second before the smoothers stop moving, one
    // towards any other value for about 0.12 s: so mix and bypass go to 0 only at the end.
    const int step = static_cast<int>(seconds / 0.2);
    s.mix = step >= 6 ? 0.0f : step % 3 == 1 ? 35.0f : step % 3 == 2 ? 80.0f : 100.0f;
    s.output = step % 2 ? -7.5f : 4.0f;
    s.bypass = step == 5;
    if (c.tone_guard) s.tone_guard = step % 5 == 3 ? 0.0f : 60.0f;
    return s;
}

bool delta_at(const Case& c, double seconds) {
    if (c.moves != Moves::Delta) return false;
    return std::fmod(seconds, 0.5) >= 0.25;
}

std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

void expect_same_curve(const std::vector<float>& want, const std::vector<float>& got,
                       const char* what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(bits(want[i]), bits(got[i])) << what << " [" << i << "]";
    }
}

template <std::size_t N>
void expect_same_curve(const std::array<float, N>& want, const std::array<float, N>& got,
                       const char* what) {
    expect_same_curve(std::vector<float>(want.begin(), want.end()),
                      std::vector<float>(got.begin(), got.end()), what);
}

// The per-sample state both engines must hold in the same bits.
void expect_same_scalars(const SuppressorState& want, const SuppressorState& got) {
    EXPECT_EQ(want.write_pos, got.write_pos);
    EXPECT_EQ(want.hop_counter, got.hop_counter);
    EXPECT_EQ(want.snapshot_ready, got.snapshot_ready);
    const std::pair<float, float> values[] = {
        {want.mix_smoother, got.mix_smoother},
        {want.gain_smoother, got.gain_smoother},
        {want.bypass_smoother, got.bypass_smoother},
        {want.delta_smoother, got.delta_smoother},
        {want.input_peak, got.input_peak},
        {want.output_peak, got.output_peak},
        {want.envelope_fast, got.envelope_fast},
        {want.envelope_slow, got.envelope_slow},
        {want.transient, got.transient},
        {want.energy_accumulator, got.energy_accumulator},
        {want.pitch_tracker.lowpass_a.z1, got.pitch_tracker.lowpass_a.z1},
        {want.pitch_tracker.lowpass_a.z2, got.pitch_tracker.lowpass_a.z2},
        {want.pitch_tracker.lowpass_b.z1, got.pitch_tracker.lowpass_b.z1},
        {want.pitch_tracker.lowpass_b.z2, got.pitch_tracker.lowpass_b.z2},
    };
    for (std::size_t k = 0; k < std::size(values); ++k) {
        EXPECT_EQ(bits(values[k].first), bits(values[k].second)) << "value " << k;
    }
    EXPECT_EQ(want.pitch_tracker.decimation_counter, got.pitch_tracker.decimation_counter);
    EXPECT_EQ(want.pitch_tracker.ring_pos, got.pitch_tracker.ring_pos);
}

void expect_same_snapshot(const Snapshot& want, const Snapshot& got) {
    expect_same_curve(want.spectrum_db, got.spectrum_db, "spectrum");
    expect_same_curve(want.smoothed_db, got.smoothed_db, "smoothed");
    expect_same_curve(want.baseline_db, got.baseline_db, "baseline");
    expect_same_curve(want.cut_db, got.cut_db, "cut");
    expect_same_curve(want.focus_db, got.focus_db, "focus");
    expect_same_curve(want.tone_protection, got.tone_protection, "tone protection");
    for (auto [a, b] : {std::pair{want.pitch_hz, got.pitch_hz},
                        {want.input_peak, got.input_peak},
                        {want.output_peak, got.output_peak},
                        {want.transient, got.transient}}) {
        EXPECT_EQ(bits(a), bits(b));
    }
}

// Sets the processor's subnormal modes for a scope.
struct SubnormalModes {
    unsigned saved = _mm_getcsr();
    explicit SubnormalModes(bool flush) {
        if (flush) _mm_setcsr(saved | 0x8040);
    }
    ~SubnormalModes() { _mm_setcsr(saved); }
};

// One engine driven sample by sample, the other block by block with the same inputs, settings
// and DELTA; every output sample, the per-sample state after every block, every frame's
// snapshot and at the end the rings must agree bit for bit.
void run_case(const Case& c) {
    const SubnormalModes modes(c.flush_subnormals);
    auto reference = make_engine(c.rate, c.channels, settings_at(c, 0.0));
    auto engine = make_engine(c.rate, c.channels, settings_at(c, 0.0));
    Signal signal{Noise{}, Noise{0x9e3779b9u}, c.rate, c.hostile};
    const std::size_t total = static_cast<std::size_t>(c.seconds * c.rate);
    const bool stereo_io = c.layout != Layout::NoRightIn;
    const bool right_out = c.layout != Layout::NoRightOut;
    std::size_t t = 0;
    std::size_t frames = 0;
    for (std::size_t b = 0; t < total; ++b) {
        const std::size_t n = std::min(c.blocks[b % c.blocks.size()], total - t);
        const double now = static_cast<double>(t) / c.rate;
        const Settings settings = settings_at(c, now);
        ASSERT_TRUE(reference->apply_settings(settings).ok());
        ASSERT_TRUE(engine->apply_settings(settings).ok());
        const bool delta = delta_at(c, now);

        std::vector<float> in_left(n), in_right(n), want_left(n), want_right(n);
        for (std::size_t i = 0; i < n; ++i) {
            const StereoSample x = signal.next();
            in_left[i] = x.left;
            in_right[i] = stereo_io ? x.right : 0.0f;
            const StereoSample o = reference->process_sample(in_left[i], in_right[i], delta);
            want_left[i] = o.left;
            want_right[i] = o.right;
        }
        // Outputs start as a pattern the engine never writes, so that an unwritten sample
        // shows.
        const float unwritten = 12345.0f;
        std::vector<float> out_left(n, unwritten), out_right(n, unwritten);
        std::vector<float> left = in_left, right = in_right;
        switch (c.layout) {
            case Layout::Separate:
                engine->process_block(left.data(), right.data(), out_left.data(), out_right.data(),
                                      n, delta);
                break;
            case Layout::InPlace:
                engine->process_block(left.data(), right.data(), left.data(), right.data(), n,
                                      delta);
                out_left = left;
                out_right = right;
                break;
            case Layout::NoRightIn:
                engine->process_block(left.data(), nullptr, out_left.data(), out_right.data(), n,
                                      delta);
                break;
            case Layout::NoRightOut:
                engine->process_block(left.data(), right.data(), out_left.data(), nullptr, n,
                                      delta);
                break;
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(bits(want_left[i]), bits(out_left[i])) << "left, sample " << t + i;
            if (right_out) {
                ASSERT_EQ(bits(want_right[i]), bits(out_right[i])) << "right, sample " << t + i;
            } else {
                ASSERT_EQ(out_right[i], unwritten) << "right, sample " << t + i;
            }
        }
        if (c.layout == Layout::Separate) {
            expect_same_curve(in_left, left, "left input");
            expect_same_curve(in_right, right, "right input");
        }
        t += n;
        expect_same_scalars(reference->state(), engine->state());
        if (::testing::Test::HasFailure()) {
            FAIL() << "after the block ending at sample " << t;
        }
        if (reference->snapshot_ready()) {
            ++frames;
            expect_same_snapshot(reference->snapshot(), engine->snapshot());
            reference->clear_snapshot_ready();
            engine->clear_snapshot_ready();
        }
    }
    EXPECT_GT(frames, 0u);
    const SuppressorState& want = reference->state();
    const SuppressorState& got = engine->state();
    for (std::size_t ch = 0; ch < 2; ++ch) {
        expect_same_curve(want.input_ring[ch], got.input_ring[ch], "input ring");
        expect_same_curve(want.output_accumulator[ch], got.output_accumulator[ch], "accumulator");
    }
    expect_same_curve(want.pitch_tracker.ring, got.pitch_tracker.ring, "pitch ring");
    expect_same_curve(want.applied_cut, got.applied_cut, "applied cut");
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class ProcessBlock : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessBlock, EqualsProcessSampleSampleBySample) {
    run_case(GetParam());
}

// 48 kHz has hops of 256 and rings of 2048, 96 kHz 512 and 4096, 192 kHz 1024 and 8192: the
// sizes below end blocks before, on and after frame and ring boundaries. The 0.2 s automation
// steps and the 0.25 s DELTA phases leave time for the smoothers to glide and then to settle.
const std::vector<std::size_t> kMixed = {0, 7, 256, 1, 255, 257, 0, 1023, 2, 4096, 3, 511};
const Case kCases[] = {
    {"Stereo48kMixedSizes", 48000, 2, kMixed, 1.0, Layout::Separate, Moves::None, false, false,
     false},
    {"Stereo48kSingleSamples",
     48000,
     2,
     {1},
     0.3,
     Layout::Separate,
     Moves::Automation,
     false,
     false,
     false},
    {"Stereo48kOddSizesAutomation",
     48000,
     2,
     {37, 129, 5},
     1.3,
     Layout::InPlace,
     Moves::Automation,
     true,
     false,
     false},
    {"Mono48kAutomation", 48000, 1, kMixed, 1.3, Layout::Separate, Moves::Automation, false, false,
     false},
    {"Mono441kToneGuard",
     44100,
     1,
     {300, 1, 64},
     1.0,
     Layout::InPlace,
     Moves::None,
     true,
     false,
     false},
    {"Stereo48kDelta", 48000, 2, {512, 100}, 1.2, Layout::InPlace, Moves::Delta, true, false, true},
    {"Stereo48kHostileInput", 48000, 2, kMixed, 1.0, Layout::Separate, Moves::Automation, true,
     true, false},
    {"Mono96kHostileInput",
     96000,
     1,
     {1000, 3},
     0.6,
     Layout::NoRightOut,
     Moves::Delta,
     false,
     true,
     true},
    {"Stereo882kNoRightInput",
     88200,
     2,
     {2048, 77},
     0.8,
     Layout::NoRightIn,
     Moves::Automation,
     true,
     false,
     false},
    {"Stereo96kNoRightOutput", 96000, 2, kMixed, 1.0, Layout::NoRightOut, Moves::Automation, false,
     false, true},
    {"Stereo1764kToneGuard",
     176400,
     2,
     {4097, 1024, 1},
     0.5,
     Layout::InPlace,
     Moves::None,
     true,
     false,
     false},
    {"Stereo192kAutomation",
     192000,
     2,
     {8192, 1023, 1025},
     1.3,
     Layout::InPlace,
     Moves::Automation,
     true,
     true,
     true},
    {"Mono192kDelta", 192000, 1, kMixed, 1.1, Layout::Separate, Moves::Delta, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ProcessBlock, ::testing::ValuesIn(kCases), case_name);

TEST(ProcessBlockCalls, ZeroFramesTouchNothing) {
    auto engine = make_engine(48000, 2);
    engine->process_block(nullptr, nullptr, nullptr, nullptr, 0, true);
    EXPECT_EQ(engine->state().write_pos, 0u);
    EXPECT_EQ(engine->state().delta_smoother, 0.0f);
}

}  // namespace
}  // namespace korvel
