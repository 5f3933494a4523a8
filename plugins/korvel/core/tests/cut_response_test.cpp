#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine_test_util.h"

// How the cut a user sees in the Snapshot answers the detection's settings, on small fixed
// signals: a resonance over pink noise, two tones, a note that changes pitch.
namespace korvel {
namespace {

using testing::make_engine;
using testing::Noise;
using testing::PinkNoise;

constexpr float kRate = 48000.0f;
constexpr double kHop = 256.0;  // samples between frames at 48 kHz

using Signal = std::function<float()>;

float sine(float hz, std::size_t t, float amplitude) {
    return amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * double(t) / kRate));
}

// The display point nearest hz, from the axis's definition in double precision.
std::size_t point_of(double hz) {
    return static_cast<std::size_t>(std::lround(std::log(hz / 20.0) / std::log(1000.0) * 511.0));
}

// Feeds the signal until the engine has finished `frames` more frame analyses.
void run_frames(Suppressor& engine, const Signal& signal, int frames) {
    for (int i = 0; i < frames; ++i) {
        engine.clear_snapshot_ready();
        while (!engine.snapshot_ready()) engine.process_sample(signal(), 0.0f, false);
    }
}

// Mean cut per point over `frames` frames, after `settle` frames.
DisplayCurve mean_cut(Suppressor& engine, const Signal& signal, int settle, int frames) {
    run_frames(engine, signal, settle);
    DisplayCurve sum{};
    for (int i = 0; i < frames; ++i) {
        run_frames(engine, signal, 1);
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) sum[k] += engine.snapshot().cut_db[k];
    }
    for (float& v : sum) v /= static_cast<float>(frames);
    return sum;
}

// A 2 kHz resonance about 10 dB over pink noise, the same samples for every engine.
Signal resonance_over_noise() {
    return [pink = PinkNoise{}, t = std::size_t{0}]() mutable {
        return pink.next() + sine(2000.0f, t++, 0.05f);
    };
}

Settings open_settings() {
    Settings s;
    s.depth = 20;           // room above the cut the resonance asks for
    s.transient_guard = 0;  // noise bursts would relax the cut at random
    return s;
}

TEST(CutResponse, SettingsMoveTheCutAtAResonance) {
    const std::size_t tone = point_of(2000.0);
    const DisplayCurve reference = [&] {
        auto engine = make_engine(kRate, 1, open_settings());
        return mean_cut(*engine, resonance_over_noise(), 100, 40);
    }();
    ASSERT_GT(reference[tone], 8.0f);
    ASSERT_LT(reference[tone], 16.0f);

    struct Case {
        const char* name;
        std::function<void(Settings&)> edit;
        bool fraction;       // low and high bound the change as a fraction, else in dB
        float low, high;     // the change of the cut at the tone against the reference
        bool far_unchanged;  // points an octave and more from 2 kHz keep their cut
    };
    const Case cases[] = {
        {"threshold 12 dB: the resonance barely reaches it", [](Settings& s) { s.threshold = 12; },
         false, -16.0f, -8.0f, false},
        {"threshold 0 dB: 3 dB more excess, 1.5 dB of cut each",
         [](Settings& s) { s.threshold = 0; }, false, 3.5f, 5.5f, false},
        {"Focus +12 dB at the resonance",
         [](Settings& s) {
             s.focus[0] = {2000.0f, 0.5f, 12.0f, true};
         },
         false, 4.0f, 12.0f, true},
        {"Focus -12 dB at the resonance protects it",
         [](Settings& s) {
             s.focus[2] = {2000.0f, 0.5f, -12.0f, true};
         },
         false, -16.0f, -8.0f, true},
        {"Focus +12 dB two octaves up leaves the resonance",
         [](Settings& s) {
             s.focus[1] = {8000.0f, 0.5f, 12.0f, true};
         },
         false, -0.05f, 0.05f, false},
        {"ratio 2: half the slope", [](Settings& s) { s.ratio = 2; }, true, -0.55f, -0.45f, false},
        {"ratio 4: three quarters of the slope", [](Settings& s) { s.ratio = 4; }, true, -0.3f,
         -0.2f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = open_settings();
        c.edit(s);
        auto engine = make_engine(kRate, 1, s);
        const DisplayCurve cut = mean_cut(*engine, resonance_over_noise(), 100, 40);
        const float change =
            c.fraction ? cut[tone] / reference[tone] - 1.0f : cut[tone] - reference[tone];
        EXPECT_GE(change, c.low) << cut[tone] << " against " << reference[tone];
        EXPECT_LE(change, c.high) << cut[tone] << " against " << reference[tone];
        if (c.far_unchanged) {
            for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
                if (k + 51 <= tone || k >= tone + 51) {
                    ASSERT_NEAR(cut[k], reference[k], 0.05f) << k;
                }
            }
        }
    }
}

// A loud resonance over pink noise: its demand is the full depth of 6 dB at every point around it.
Signal loud_resonance() {
    return [pink = PinkNoise{}, t = std::size_t{0}]() mutable {
        return pink.next() + sine(2000.0f, t++, 0.3f);
    };
}

// The cut starts at once from 0 toward the depth when the depth is raised from 0 on a settled
// signal, so it grows frame by frame with the attack time alone: after n frames it has covered
// 1 - exp(-n hop / attack) of the way. Release times at the other end show the attack is used.
TEST(CutResponse, TheCutGrowsWithTheAttackTime) {
    struct Case {
        float attack_ms, release_ms;
        Knee knee;
        double acting_ms;  // the attack that acts: the Hard knee halves it
    };
    for (const Case c : {Case{1, 1000, Knee::Soft, 1}, Case{200, 10, Knee::Soft, 200},
                         Case{200, 10, Knee::Hard, 100}, Case{40, 1000, Knee::Hard, 20}}) {
        SCOPED_TRACE(::testing::Message() << c.attack_ms << " ms, knee " << int(c.knee));
        Settings s = open_settings();
        s.depth = 0;
        s.attack = c.attack_ms;
        s.release = c.release_ms;
        s.knee = c.knee;
        auto engine = make_engine(kRate, 1, s);
        const Signal signal = loud_resonance();
        run_frames(*engine, signal, 80);
        s.depth = 6;
        ASSERT_TRUE(engine->apply_settings(s).ok());
        const std::size_t tone = point_of(2000.0);
        for (int n = 1; n <= 40; ++n) {
            run_frames(*engine, signal, 1);
            const double expected = 6.0 * (1.0 - std::exp(-n * kHop / (c.acting_ms * 48.0)));
            ASSERT_NEAR(engine->snapshot().cut_db[tone], expected, 0.1) << "frame " << n;
        }
    }
}

// Two pure tones of equal level, `apart` display points from 2 kHz upwards.
Signal two_tones(std::size_t apart) {
    const float high = display_bin_hz(point_of(2000.0) + apart);
    return [high, t = std::size_t{0}]() mutable {
        const float x = sine(2000.0f, t, 0.3f) + sine(high, t, 0.3f);
        ++t;
        return x;
    };
}

// Above 800 Hz peaks up to an octave (51 points) apart are joined: the smoothed curve that the
// spectrum view draws runs across the dip between them instead of falling into it.
TEST(CutResponse, PeaksWithinAnOctaveAreBridged) {
    struct Case {
        std::size_t apart;
        bool joined;
    };
    for (const Case c : {Case{25, true}, Case{46, true}, Case{58, false}, Case{70, false}}) {
        SCOPED_TRACE(c.apart);
        Settings s = open_settings();
        s.sharpness = 100;  // the least frequency smoothing, so that the dip stays deep
        auto engine = make_engine(kRate, 1, s);
        run_frames(*engine, two_tones(c.apart), 40);
        const DisplayCurve& level = engine->snapshot().smoothed_db;
        const std::size_t low = point_of(2000.0);
        const float peaks = std::min(level[low], level[low + c.apart]);
        const float middle = level[low + c.apart / 2];
        if (c.joined) {
            EXPECT_GT(middle, peaks - 3.0f) << middle << " between peaks of " << peaks;
        } else {
            EXPECT_LT(middle, peaks - 30.0f) << middle << " between peaks of " << peaks;
        }
    }
}

// Only points within 24 dB of the loudest point of their wide window are cut: a second,
// quieter tone 55 points above a loud one is cut while it stands 16 dB under it, and left alone
// 30 dB under it.
TEST(CutResponse, ABumpFarUnderALoudNeighbourIsNotCut) {
    struct Case {
        float under_db;
        bool cut;
    };
    const std::size_t apart = 55;
    for (const Case c : {Case{6, true}, Case{16, true}, Case{30, false}, Case{36, false}}) {
        SCOPED_TRACE(c.under_db);
        Settings s = open_settings();
        s.threshold = 0;
        s.knee = Knee::Hard;  // any excess is cut
        auto engine = make_engine(kRate, 1, s);
        const float high = display_bin_hz(point_of(2000.0) + apart);
        const float quiet = 0.3f * std::pow(10.0f, -c.under_db / 20.0f);
        Signal signal = [&, noise = Noise{}, t = std::size_t{0}]() mutable {
            const float x = 3e-5f * noise.next() + sine(2000.0f, t, 0.3f) + sine(high, t, quiet);
            ++t;
            return x;
        };
        run_frames(*engine, signal, 60);
        const float cut = engine->snapshot().cut_db[point_of(2000.0) + apart];
        if (c.cut) {
            EXPECT_GT(cut, 1.0f);
        } else {
            EXPECT_EQ(cut, 0.0f);
        }
    }
}

// A note with six harmonics that alternates between 220 and 330 Hz every quarter second over
// pink noise: its bumps follow the pitch, so the tone guard learns them as the note's and the
// points it protects are cut less than without the guard.
TEST(CutResponse, ToneGuardCutsTheNotesHarmonicsLess) {
    Settings plain = open_settings();
    Settings guarded = plain;
    guarded.tone_guard = 100;
    auto without = make_engine(kRate, 1, plain);
    auto with = make_engine(kRate, 1, guarded);
    PinkNoise pink;
    double phase = 0.0;
    double cut_without = 0.0, cut_with = 0.0;
    for (std::size_t t = 0; t < 4 * 48000; ++t) {
        phase += ((t / 12000) % 2 ? 330.0 : 220.0) / kRate;
        float x = pink.next();
        for (int h = 1; h <= 6; ++h) {
            x += 0.12f / h * static_cast<float>(std::sin(6.283185307179586 * h * phase));
        }
        without->process_sample(x, 0.0f, false);
        with->process_sample(x, 0.0f, false);
        if (t < 2 * 48000 || !with->snapshot_ready()) continue;
        with->clear_snapshot_ready();
        for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
            if (with->snapshot().tone_protection[k] < 0.5f) continue;
            cut_without += without->snapshot().cut_db[k];
            cut_with += with->snapshot().cut_db[k];
        }
    }
    ASSERT_GT(cut_without, 1000.0);  // the guard found the note's bumps and they are cut
    EXPECT_LT(cut_with, 0.85 * cut_without) << cut_with << " against " << cut_without;
}

// A steady tone whose period divides the hop, so every frame sees the same samples and the
// cut settles exactly on its demand. The demand at each point follows from the curves the
// spectrum view draws (level, baseline, Focus offset); the cut drawn is that demand averaged
// over the 4 points to either side (sharpness 0: half the narrow half-width of 8), not the
// demand itself.
TEST(CutResponse, TheCutIsTheDemandSmoothedAcrossFrequency) {
    Settings s;
    s.sharpness = 0;
    s.transient_guard = 0;
    s.release = 10;
    s.focus[0] = {2500.0f, 1.0f, 4.0f, true};
    auto engine = make_engine(kRate, 1, s);
    run_frames(
        *engine, [t = std::size_t{0}]() mutable { return sine(2062.5f, t++, 0.3f); }, 150);
    const Snapshot& snap = engine->snapshot();
    std::array<double, DISPLAY_BINS> demand{};
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        double loudest = -1e9;
        for (std::size_t j = k >= 76 ? k - 76 : 0; j <= std::min<std::size_t>(k + 76, 511); ++j) {
            loudest = std::max(loudest, double(snap.smoothed_db[j]));
        }
        if (snap.smoothed_db[k] <= -130.0f || snap.smoothed_db[k] <= loudest - 24.0) continue;
        const double x = snap.focus_db[k] + snap.smoothed_db[k] - snap.baseline_db[k] - 3.0;
        const double knee = x <= -3.0 ? 0.0 : x >= 3.0 ? x : (x + 3.0) * (x + 3.0) / 12.0;
        demand[k] = std::min(1.5 * knee, 6.0);
    }
    double off_smoothed = 0.0, off_raw = 0.0;
    for (std::size_t k = point_of(500.0); k <= point_of(10000.0); ++k) {
        double sum = 0.0;
        for (std::size_t j = k - 4; j <= k + 4; ++j) sum += demand[j];
        off_smoothed = std::max(off_smoothed, std::fabs(snap.cut_db[k] - sum / 9.0));
        off_raw = std::max(off_raw, std::fabs(snap.cut_db[k] - demand[k]));
    }
    EXPECT_LT(off_smoothed, 0.01);
    EXPECT_GT(off_raw, 0.5);  // the smoothing is visible
    EXPECT_GT(snap.cut_db[point_of(2062.5)], 2.0f);
}

}  // namespace
}  // namespace korvel
