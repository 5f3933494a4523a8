/*
 * Checks detection in two layers. The first layer is the pure functions that turn an excess over
 * the baseline into a static cut (knee, ratio slope, depth cap), plus the hard-knee attack and
 * tone protection, tested against tables of values. The second layer is whole engines fed a 2 kHz
 * tone over seeded pink noise, whose Snapshot curves and SuppressorState fields are read after
 * each run. Output levels are measured with band_power on whole 16384-sample segments after a
 * 24000-sample settling time. The output is shifted by 2048 samples to line up with the input.
 * Several tests step the engine to a frame boundary through hop_counter before feeding the samples
 * that matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detection.h"
#include "engine_test_util.h"
#include "korvel/static_cut.h"

namespace korvel {
namespace {

using testing::make_engine;
using testing::Noise;
using testing::PinkNoise;

TEST(StaticCut, Examples) {
    struct Case {
        float y;
        Knee knee;
        float ratio, depth, cut;
    };
    // The soft knee is 6 dB wide and ratio 20 gives a slope of 1.5. At y 0 the knee gives 1.5 × (0
    // + 3)² / 12 = 1.125, at y 3 the straight part gives 1.5 × 3 = 4.5, and at y 10 the 15 dB is
    // capped by the depth at 6. The hard knee is 1 dB wide, so y 0 gives 1.5 × 0.5² / 2 = 0.1875
    // and y 0.5 already gives 0.75. Ratio 4 at y 10 gives 1.125 × 10 = 11.25, under its depth of
    // 20.
    for (const Case c : {Case{-3, Knee::Soft, 20, 6, 0}, Case{0, Knee::Soft, 20, 6, 1.125f},
                         Case{3, Knee::Soft, 20, 6, 4.5f}, Case{10, Knee::Soft, 20, 6, 6},
                         Case{-0.5f, Knee::Hard, 20, 6, 0}, Case{0, Knee::Hard, 20, 6, 0.1875f},
                         Case{0.5f, Knee::Hard, 20, 6, 0.75f}, Case{10, Knee::Soft, 4, 20, 11.25f},
                         Case{10, Knee::Soft, 1, 20, 0}, Case{40, Knee::Hard, 20, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.y << " dB, ratio " << c.ratio);
        EXPECT_FLOAT_EQ(static_cut_db(c.y, c.knee, c.ratio, c.depth), c.cut);
    }
}

TEST(StaticCut, RatioSlopesAndKneeWidths) {
    // Apart from ratio 20, the asserted values follow 1.5 × (r − 1) / r: 4 gives 1.125 and 10
    // gives 1.35. Ratio 20 gives the full 1.5 rather than 1.425.
    EXPECT_EQ(ratio_slope(1), 0.0f);
    EXPECT_EQ(ratio_slope(4), 1.125f);
    EXPECT_EQ(ratio_slope(20), 1.5f);
    EXPECT_FLOAT_EQ(ratio_slope(2), 0.75f);
    EXPECT_FLOAT_EQ(ratio_slope(10), 1.35f);
    EXPECT_FLOAT_EQ(ratio_slope(19.5f), 1.4230769f);  // 1.5 x 18.5 / 19.5
    EXPECT_EQ(knee_width_db(Knee::Hard), 1.0f);
    EXPECT_EQ(knee_width_db(Knee::Soft), 6.0f);
    // The knee meets both straight parts.
    for (Knee knee : {Knee::Hard, Knee::Soft}) {
        const float h = knee_width_db(knee) / 2;
        EXPECT_NEAR(static_cut_db(h - 1e-4f, knee, 20, 20), 1.5f * h, 1e-3f);
        EXPECT_NEAR(static_cut_db(-h + 1e-4f, knee, 20, 20), 0.0f, 1e-3f);
    }
}

TEST(Detection, HardKneeHalvesTheAttack) {
    EXPECT_EQ(effective_attack_ms(Knee::Hard, 5), 2.5f);
    EXPECT_EQ(effective_attack_ms(Knee::Hard, 1), 0.5f);
    EXPECT_EQ(effective_attack_ms(Knee::Soft, 5), 5.0f);
    EXPECT_EQ(effective_attack_ms(Knee::Soft, 1), 1.0f);
}

TEST(Detection, ToneProtection) {
    struct Case {
        float note, fixed, guard, protection;
    };
    // The guard scales the result: guard 50 gives half the protection that guard 100 gives for the
    // same note and fixed levels. A zero note, or a note under the fixed template, gets no
    // protection.
    for (const Case c : {Case{10, 4, 100, 1}, Case{10, 8, 100, 0}, Case{10, 6, 100, 0.5f},
                         Case{10, 4, 50, 0.5f}, Case{0.2f, 0, 100, 0}, Case{0.5f, 0, 100, 0.84375f},
                         Case{0, 0, 100, 0}, Case{4, 10, 100, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.note << " " << c.fixed);
        EXPECT_NEAR(tone_protection(c.note, c.fixed, c.guard), c.protection, 1e-5f);
    }
}

constexpr float kRate = 48000.0f;
constexpr float kTone = 2000.0f;

float tone(std::size_t t, float amplitude = 0.3f) {
    return amplitude * std::sin(6.2831855f * kTone * static_cast<float>(t) / kRate);
}

// Rounds a frequency to the nearest of the display points 0..511 on a log2 axis starting at 20 Hz
// and spanning kDisplayOctaves octaves.
std::size_t point_of(float hz) {
    return static_cast<std::size_t>(std::lround(std::log2(hz / 20.0f) / kDisplayOctaves * 511.0f));
}

// Mean power of a Hann-windowed DFT over the bins between lo and hi Hz, summed over segments.
double band_power(const std::vector<float>& x, std::size_t from, float lo, float hi) {
    constexpr std::size_t kLen = 16384;
    double total = 0.0;
    // Segments start at from and step by kLen; a tail shorter than kLen is ignored.
    for (std::size_t start = from; start + kLen <= x.size(); start += kLen) {
        // Bins run from floor(lo × kLen / rate) to floor(hi × kLen / rate), about 2.93 Hz apart.
        // For example, 1990..2010 Hz covers bins 679 to 686.
        for (std::size_t bin = static_cast<std::size_t>(lo * kLen / kRate);
             bin <= static_cast<std::size_t>(hi * kLen / kRate); ++bin) {
            double re = 0, im = 0;
            for (std::size_t i = 0; i < kLen; ++i) {
                const double w = 0.5 - 0.5 * std::cos(6.283185307179586 * i / kLen);
                const double phase = 6.283185307179586 * bin * i / kLen;
                re += w * x[start + i] * std::cos(phase);
                im -= w * x[start + i] * std::sin(phase);
            }
            // This is a sum of squared magnitudes over segments and bins, so only calls with the
            // same segment count and band can be compared; every ratio_db pair here matches.
            total += re * re + im * im;
        }
    }
    return total;
}

// Power ratio in dB: equal powers give 0, half the power gives about -3.
double ratio_db(double out, double in) {
    return 10.0 * std::log10(out / in);
}

TEST(Detection, SteadyToneAbovePinkNoiseIsCutByTheDepth) {
    auto engine = make_engine(kRate, 1);
    PinkNoise pink;
    std::vector<float> in, out;
    // 24000 samples to settle, four measurement segments, and 2048 samples for the output delay.
    // After sample 24000, the input holds four whole segments plus an ignored tail, and the
    // shifted output holds exactly four.
    const std::size_t total = 24000 + 4 * 16384 + 2048;
    for (std::size_t t = 0; t < total; ++t) {
        in.push_back(pink.next() + tone(t));
        out.push_back(engine->process_sample(in.back(), 0, false).left);
    }
    const Snapshot& snap = engine->snapshot();
    const std::size_t k = point_of(kTone);
    EXPECT_NEAR(snap.cut_db[k], 6.0f, 0.5f);
    EXPECT_LT(snap.cut_db[k - 51], 0.3f);  // an octave below
    EXPECT_LT(snap.cut_db[k + 51], 0.3f);  // an octave above
    EXPECT_GT(snap.spectrum_db[k], snap.baseline_db[k] + 20.0f);

    // The output, aligned with the input, has the tone about 6 dB down and the octaves intact.
    std::vector<float> aligned(out.begin() + 2048, out.end());
    // 1990..2010 Hz holds the tone; 950..1050 Hz, an octave below, holds only pink noise.
    const double tone_change =
        ratio_db(band_power(aligned, 24000, 1990, 2010), band_power(in, 24000, 1990, 2010));
    EXPECT_NEAR(tone_change, -6.0, 1.0);
    const double octave_change =
        ratio_db(band_power(aligned, 24000, 950, 1050), band_power(in, 24000, 950, 1050));
    EXPECT_NEAR(octave_change, 0.0, 0.3);
}

TEST(Detection, AResonanceInOneChannelIsCutEquallyInBoth) {
    auto linked = make_engine(kRate, 2);
    auto right_alone = make_engine(kRate, 1);
    PinkNoise left_noise;
    // The right channel is pink noise with another seed and no tone. right_alone runs the same
    // samples through its own engine, whose cut at 2 kHz stays small, as an uncut reference.
    PinkNoise right_noise{Noise{0xabcdefu}};
    std::vector<float> left_in, left_out, right_out, right_ref;
    const std::size_t total = 24000 + 4 * 16384 + 2048;
    for (std::size_t t = 0; t < total; ++t) {
        const float l = left_noise.next() + tone(t);
        const float r = right_noise.next();
        const StereoSample o = linked->process_sample(l, r, false);
        left_in.push_back(l);
        left_out.push_back(o.left);
        right_out.push_back(o.right);
        right_ref.push_back(right_alone->process_sample(r, 0, false).left);
    }
    const std::size_t k = point_of(kTone);
    EXPECT_NEAR(linked->snapshot().cut_db[k], 6.0f, 0.5f);
    EXPECT_LT(right_alone->snapshot().cut_db[k], 0.5f);

    std::vector<float> left_aligned(left_out.begin() + 2048, left_out.end());
    const double left_change = ratio_db(band_power(left_aligned, 24000, 1990, 2010),
                                        band_power(left_in, 24000, 1990, 2010));
    // Both right-hand outputs come from engines with the same delay, so they are compared
    // unshifted. The right channel must lose about as much at 2 kHz as the left, though it carries
    // no tone.
    const double right_change = ratio_db(band_power(right_out, 24000, 1990, 2010),
                                         band_power(right_ref, 24000, 1990, 2010));
    EXPECT_NEAR(left_change, -6.0, 1.0);
    EXPECT_NEAR(right_change, left_change, 1.0);
}

// Linking takes maxima over the channels: two equal channels detect exactly as one.
TEST(Detection, TwoEqualChannelsDetectAsOne) {
    Settings s;
    // A nonzero tone guard brings pitch tracking and tone protection into the comparison too.
    s.tone_guard = 60;
    auto stereo = make_engine(kRate, 2, s);
    auto mono = make_engine(kRate, 1, s);
    PinkNoise pink;
    for (std::size_t t = 0; t < 30000; ++t) {
        const float x = pink.next() + tone(t);
        const StereoSample a = stereo->process_sample(x, x, false);
        const StereoSample b = mono->process_sample(x, 0, false);
        // The comparison is exact, sample by sample, and both stereo outputs must equal the mono
        // output.
        ASSERT_EQ(a.left, b.left) << t;
        ASSERT_EQ(a.right, b.left) << t;
    }
    const Snapshot& a = stereo->snapshot();
    const Snapshot& b = mono->snapshot();
    EXPECT_EQ(a.spectrum_db, b.spectrum_db);
    EXPECT_EQ(a.smoothed_db, b.smoothed_db);
    EXPECT_EQ(a.baseline_db, b.baseline_db);
    EXPECT_EQ(a.cut_db, b.cut_db);
    EXPECT_EQ(a.tone_protection, b.tone_protection);
    EXPECT_GT(a.cut_db[point_of(kTone)], 5.0f);
}

// Runs the tone over pink noise until the cut has settled.
void settle(Suppressor& engine, std::size_t samples = 24000) {
    PinkNoise pink;
    for (std::size_t t = 0; t < samples; ++t) {
        const float x = pink.next() + tone(t);
        engine.process_sample(x, x, false);
    }
}

TEST(Detection, SilentFramesDemandNothingAndRelease) {
    auto engine = make_engine(kRate, 2);
    settle(*engine);
    const std::size_t k = point_of(kTone);
    const SuppressorState& s = engine->state();
    // Align to a frame boundary, then a whole hop of silence.
    while (s.hop_counter != 0) engine->process_sample(0, 0, false);
    const float before = s.applied_cut[k];
    ASSERT_GT(before, 5.0f);
    const DisplayCurve smoothed_before = engine->snapshot().smoothed_db;
    for (int i = 0; i < 256; ++i) engine->process_sample(0, 0, false);
    // One hop of the 80 ms release: exp(-256 / 3840), worked out in double precision.
    EXPECT_NEAR(s.applied_cut[k], before * 0.93550699, before * 1e-6);
    // The silent hop asks for no cut at any point, while the applied cut only releases toward
    // zero.
    for (float c : s.target_cut) ASSERT_EQ(c, 0.0f);
    EXPECT_NE(engine->snapshot().smoothed_db, smoothed_before);  // still measured
    EXPECT_EQ(engine->snapshot().pitch_hz, 0.0f);

    // Once the ring is silent too, the spectrum reads -200 everywhere.
    for (int i = 0; i < 2048; ++i) engine->process_sample(0, 0, false);
    for (float v : engine->snapshot().spectrum_db) ASSERT_EQ(v, -200.0f);
}

TEST(Detection, SettingsThatCutNothing) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*edit)(Settings&);
        float uncut_below_hz;  // the points at or below this frequency are never cut
    };
    const Case cases[] = {
        {"depth 0", [](Settings& s) { s.depth = 0; }, 20000},
        {"ratio 1", [](Settings& s) { s.ratio = 1; }, 20000},
        {"band above the tone", [](Settings& s) { s.low = 4000; }, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.edit(s);
        auto engine = make_engine(kRate, 2, s);
        settle(*engine);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            // Depth 0 and ratio 1 (slope 0) must leave every point up to 20 kHz uncut; the raised
            // band start only guarantees the points up to 4000 Hz.
            if (display_bin_hz(k) <= c.uncut_below_hz) {
                ASSERT_EQ(engine->snapshot().cut_db[k], 0.0f) << k;
            }
        }
    }
}

TEST(Detection, TransientReliefSparesTheFrameButNotTheCut) {
    Settings s;
    s.transient_guard = 100;
    auto engine = make_engine(kRate, 2, s);
    settle(*engine);
    const SuppressorState& st = engine->state();
    while (st.hop_counter + 1 != st.hop) engine->process_sample(0.01f, 0.01f, false);
    engine->process_sample(60.0f, 60.0f, false);  // the frame sees transient 1
    ASSERT_EQ(st.transient, 1.0f);
    // The transient frame reports no cut anywhere, yet the applied cut at the tone stays above 4
    // dB. The relief changes what this frame asks for, not the cut already in place.
    for (float v : engine->snapshot().cut_db) ASSERT_EQ(v, 0.0f);
    EXPECT_GT(st.applied_cut[point_of(kTone)], 4.0f);
}

TEST(Detection, ToneGuardOffNeverAsksForAPitch) {
    auto engine = make_engine(kRate, 2);
    settle(*engine);
    const Snapshot& snap = engine->snapshot();
    EXPECT_EQ(snap.pitch_hz, 0.0f);
    for (float v : snap.tone_protection) ASSERT_EQ(v, 0.0f);
    // With default Settings, both templates and the tracker's last estimate must also stay at
    // zero, so no pitch was ever estimated.
    for (float v : engine->state().fixed_template) ASSERT_EQ(v, 0.0f);
    for (float v : engine->state().note_template) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(engine->state().pitch_tracker.last_estimate_hz, 0.0f);
}

// A note whose harmonics move with it, alternating between two pitches, over a ring fixed at
// 5 kHz: the guard learns to protect the harmonics and leaves the ring to be cut.
TEST(Detection, ToneGuardProtectsBumpsThatFollowTheNote) {
    Settings s;
    s.tone_guard = 80;
    auto engine = make_engine(kRate, 1, s);
    PinkNoise pink;
    double phase = 0.0;
    float max_protection_on_ring = 0.0f;
    float reported = 0.0f;
    for (std::size_t t = 0; t < 8 * 48000; ++t) {
        // The pitch switches every 12000 samples, a quarter second. The phase is kept in cycles
        // and only accumulated, so the waveform stays continuous across each switch; harmonic h
        // has amplitude 0.12 / h.
        const double f0 = (t / 12000) % 2 ? 330.0 : 220.0;
        phase += f0 / kRate;
        float note = 0.0f;
        for (int h = 1; h <= 6; ++h) {
            note += 0.12f / h * static_cast<float>(std::sin(6.283185307179586 * h * phase));
        }
        // The 5 kHz ring stays fixed whatever the note does, so the guard must not learn it as
        // part of the note.
        const float ring = 0.2f * std::sin(6.2831855f * 5000.0f * static_cast<float>(t) / kRate);
        engine->process_sample(note + ring + pink.next(), 0, false);
        // Only frames after 6 s count, giving the guard time to learn. Clearing the ready flag
        // reads each fresh snapshot once.
        if (t > 6 * 48000 && engine->snapshot_ready()) {
            engine->clear_snapshot_ready();
            const Snapshot& snap = engine->snapshot();
            // Frames may report 0 Hz, so the last nonzero pitch is kept.
            if (snap.pitch_hz > 0) reported = snap.pitch_hz;
            max_protection_on_ring =
                std::max(max_protection_on_ring, snap.tone_protection[point_of(5000)]);
        }
    }
    EXPECT_TRUE(std::fabs(reported - 220) < 5 || std::fabs(reported - 330) < 5) << reported;
    EXPECT_LT(max_protection_on_ring, 0.1f);
    EXPECT_GT(engine->snapshot().cut_db[point_of(5000)], 4.0f);
    // Some point of the note is protected.
    float most = 0.0f;
    for (float v : engine->snapshot().tone_protection) most = std::max(most, v);
    EXPECT_GT(most, 0.4f);
    // The upper bound of 0.8 fits guard 80 scaling the protection, as guard 50 halves it in
    // ToneProtection.
    EXPECT_LE(most, 0.8f);
}

}  // namespace
}  // namespace korvel
