/*
 * Covers engine construction, the tables derived from rate and FFT size, and how apply_settings
 * and reset change state. create sizes the rings, hop and bin map from the rate, and refuses
 * off-list rates or channel counts. apply_settings validates first, stores the record, and
 * rebuilds the display curves only when a curve input changes. The first accepted record after
 * create or reset sets the smoothers outright, while later records leave them to glide. reset
 * clears signal history and the snapshot but keeps settings and curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display_map.h"
#include "engine_test_util.h"

namespace korvel {
namespace {

using testing::make_engine;

TEST(SuppressorCreate, SizesFollowTheRate) {
    struct Case {
        float rate;
        std::uint32_t channels;
        std::uint64_t n;
    };
    // The FFT size is 2048 up to 48 kHz and doubles with each doubling of the rate.
    for (const Case c : {Case{44100, 2, 2048}, Case{48000, 1, 2048}, Case{88200, 2, 4096},
                         Case{96000, 1, 4096}, Case{176400, 2, 8192}, Case{192000, 1, 8192}}) {
        SCOPED_TRACE(c.rate);
        auto made = Suppressor::create(c.rate, c.channels);
        ASSERT_TRUE(made.ok());
        const Suppressor& e = *made.value();
        const SuppressorState& s = e.state();
        EXPECT_EQ(e.fft_size(), c.n);
        EXPECT_EQ(e.channels(), c.channels);
        EXPECT_EQ(e.sample_rate(), c.rate);
        EXPECT_EQ(s.hop, c.n / 8);
        // Both channel buffers are allocated even for a mono engine.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(s.input_ring[ch].size(), c.n);
            EXPECT_EQ(s.output_accumulator[ch].size(), c.n);
        }
        // One entry per real-FFT bin, from 0 Hz up to half the rate.
        EXPECT_EQ(s.bin_to_display.size(), c.n / 2 + 1);
        // These default half-widths match the sharpness 40 row of the table below.
        EXPECT_EQ(s.narrow_halfwidth, 3u);
        EXPECT_EQ(s.wide_halfwidth, 59u);
        // The snapshot holds the record's defaults whatever the configuration.
        EXPECT_EQ(e.snapshot().sample_rate, 48000.0f);
        EXPECT_EQ(e.snapshot().fft_size, 2048u);
        EXPECT_EQ(e.snapshot().channels, 2u);
        EXPECT_EQ(e.snapshot().spectrum_db[7], -120.0f);
        EXPECT_FALSE(e.snapshot_ready());
    }
}

TEST(SuppressorCreate, RefusesOtherRatesAndChannelCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        std::uint32_t channels;
    };
    for (const Case c : {Case{44100.5f, 2}, Case{22050, 2}, Case{nan, 2}, Case{48000, 0},
                         Case{48000, 3}, Case{std::nextafter(48000.0f, 0.0f), 1}}) {
        SCOPED_TRACE(c.rate);
        auto made = Suppressor::create(c.rate, c.channels);
        ASSERT_FALSE(made.ok());
        EXPECT_STREQ(made.error(), kUnsupportedFormat);
    }
}

// The squared window summed at every phase across the eight hop offsets must give 4, so eight-fold
// overlap adds to a constant. Index 0 is exactly 0.
TEST(SuppressorTables, WindowSumsToFourAcrossEightHops) {
    for (std::size_t n : {2048u, 4096u, 8192u}) {
        const std::vector<float> w = sqrt_hann_window(n);
        EXPECT_EQ(w[0], 0.0f);
        for (std::size_t i = 0; i < n / 8; ++i) {
            double sum = 0.0;
            // Summed in double so rounding over thousands of terms stays well under the 1e-5
            // bound.
            for (std::size_t j = i; j < n; j += n / 8) sum += double(w[j]) * w[j];
            ASSERT_NEAR(sum, 4.0, 1e-5);
        }
    }
    double s = 0.0;
    for (float v : sqrt_hann_window(2048)) s += v;
    // sqrt-Hann is |sin(πi/n)|, whose mean is 2/π, so the sum is about 2048 × 0.6366 ≈ 1303.8.
    EXPECT_NEAR(s, 1303.8, 0.05);
}

TEST(SuppressorTables, DisplayMapAtBothRateFamilies) {
    const DisplayMap m48 = build_display_map(48000.0f, 2048);
    EXPECT_EQ(m48[0].start, 0u);
    EXPECT_EQ(m48[0].end, 0u);
    // At 48000 / 2048 = 23.4375 Hz per bin, 20 Hz sits at 0.853 of the way from bin 0 to bin 1.
    // start equal to end marks an interpolated point.
    EXPECT_NEAR(m48[0].frac, 0.853f, 0.001f);
    // 20 kHz is bin 853.3, so the top point averages bins 848 up to 860.
    EXPECT_EQ(m48[511].start, 848u);
    EXPECT_EQ(m48[511].end, 860u);
    const DisplayMap m44 = build_display_map(44100.0f, 2048);
    // At 21.533 Hz per bin, 20 kHz is bin 928.8, and the range shifts to 923 up to 936.
    EXPECT_EQ(m44[511].start, 923u);
    EXPECT_EQ(m44[511].end, 936u);
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        // Same size rule as create.
        const std::size_t n = rate > 96000 ? 8192 : rate > 48000 ? 4096 : 2048;
        for (const DisplayBin& d : build_display_map(rate, n)) {
            if (d.end > d.start) {
                // A range point spans at least two bins and ends no later than n/2 + 1. An
                // interpolated point needs bin start + 1 to exist and a fraction in [0, 1).
                ASSERT_GE(d.end, d.start + 2);
                ASSERT_LE(d.end, n / 2 + 1);
            } else {
                ASSERT_LE(d.start + 1, n / 2);
                ASSERT_GE(d.frac, 0.0f);
                ASSERT_LT(d.frac, 1.0f);
            }
        }
        // No place goes above 510, so point + 1 is always a valid axis index.
        for (const BinPlace& b : bin_to_display(rate, n)) ASSERT_LE(b.point, 510u);
    }
}

TEST(SuppressorTables, BinToDisplayEnds) {
    const std::vector<BinPlace> places = bin_to_display(48000.0f, 2048);
    EXPECT_EQ(places[0].point, 0u);
    EXPECT_EQ(places[0].frac, 0.0f);
    // Bins 854 and above start at 20016 Hz, beyond the axis, and are pinned to the top point as
    // 510 with fraction 1.
    for (std::size_t i = 854; i <= 1024; ++i) {
        ASSERT_EQ(places[i].point, 510u) << i;
        ASSERT_EQ(places[i].frac, 1.0f) << i;
    }
    // Bin 853 (19992 Hz) is still inside the axis.
    EXPECT_LT(places[853].frac, 1.0f);
    // Bin 43 (1007.8125 Hz) lies at ln(1007.8125 / 20) / ln(1000) x 511 = 289.96691 on the axis.
    EXPECT_EQ(places[43].point, 289u);
    EXPECT_NEAR(places[43].frac, 0.96691f, 1e-4f);
}

// Point 0 has 275, every point at or above 800 Hz has 51, and the values never increase along the
// axis.
TEST(SuppressorTables, BridgeDistance) {
    const BridgeDistance reach = bridge_distance();
    EXPECT_EQ(reach[0], 275u);
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        if (display_bin_hz(k) >= 800.0f) {
            ASSERT_EQ(reach[k], 51u) << k;
        }
        if (k > 0) {
            ASSERT_LE(reach[k], reach[k - 1]);
        }
    }
}

TEST(SuppressorSettings, HalfWidthsFollowSharpness) {
    struct Case {
        float sharpness;
        std::uint64_t narrow, wide;
    };
    auto engine = make_engine(48000, 2);
    // Narrow half-width falls from 8 to 1 as sharpness rises; wide stays at 76 up to 20, then
    // falls to 51 from 50 on.
    for (const Case c :
         {Case{0, 8, 76}, Case{10, 6, 76}, Case{20, 5, 76}, Case{30, 4, 73}, Case{40, 3, 59},
          Case{50, 3, 51}, Case{60, 2, 51}, Case{70, 1, 51}, Case{100, 1, 51}}) {
        SCOPED_TRACE(c.sharpness);
        Settings s;
        s.sharpness = c.sharpness;
        // One engine is reused, so each row also checks that a new sharpness replaces the previous
        // one.
        ASSERT_TRUE(engine->apply_settings(s).ok());
        EXPECT_EQ(engine->state().narrow_halfwidth, c.narrow);
        EXPECT_EQ(engine->state().wide_halfwidth, c.wide);
    }
}

TEST(SuppressorSettings, RebuildsOnlyWhenCurveInputsChange) {
    struct Case {
        const char* name;
        void (*edit)(Settings&);
        // stored: the engine's settings must equal the record afterwards; rebuilt: exactly one
        // curve rebuild is expected.
        bool stored, rebuilt;
    };
    // Mix, threshold, knee and bypass are not curve inputs. Sharpness, band edges and any focus
    // field are, even the frequency of a disabled point. Output -0 equals the default 0, so that
    // record counts as unchanged.
    const Case cases[] = {
        {"same record", [](Settings&) {}, false, false},
        {"mix", [](Settings& s) { s.mix = 40; }, true, false},
        {"threshold", [](Settings& s) { s.threshold = 9; }, true, false},
        {"knee", [](Settings& s) { s.knee = Knee::Hard; }, true, false},
        {"bypass", [](Settings& s) { s.bypass = true; }, true, false},
        {"sharpness", [](Settings& s) { s.sharpness = 41; }, true, true},
        {"low", [](Settings& s) { s.low = 300; }, true, true},
        {"high", [](Settings& s) { s.high = 12000; }, true, true},
        {"disabled focus frequency", [](Settings& s) { s.focus[2].frequency = 500; }, true, true},
        {"focus enabled", [](Settings& s) { s.focus[0].enabled = true; }, true, true},
        {"-0 for 0", [](Settings& s) { s.output = -0.0f; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = make_engine(48000, 2);
        const std::uint64_t before = engine->state().curve_rebuilds;
        const DisplayCurve focus = engine->state().focus_db;
        Settings s;
        c.edit(s);
        ASSERT_TRUE(engine->apply_settings(s).ok());
        EXPECT_EQ(engine->state().curve_rebuilds - before, c.rebuilt ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(engine->state().settings.mix, s.mix);
            EXPECT_EQ(engine->state().settings.bypass, s.bypass);
            EXPECT_EQ(engine->state().settings.focus, s.focus);
        }
        // A rebuild from a disabled focus edit must still produce the same focus curve.
        if (!s.focus[0].enabled) {
            EXPECT_EQ(engine->state().focus_db, focus);
        }
    }
}

// A refused record changes nothing, not even its valid mix; mix and low keep their defaults of 100
// and 200.
TEST(SuppressorSettings, RefusalKeepsEverything) {
    auto engine = make_engine(48000, 2);
    Settings bad;
    bad.low = 5000;
    bad.high = 4000;
    bad.mix = 10;
    const dsp::Status status = engine->apply_settings(bad);
    ASSERT_FALSE(status.ok());
    EXPECT_STREQ(status.error(), kLowNotBelowHigh);
    EXPECT_EQ(engine->state().settings.mix, 100.0f);
    EXPECT_EQ(engine->state().settings.low, 200.0f);
}

TEST(SuppressorSettings, FirstAcceptedRecordSetsTheSmoothers) {
    auto made = Suppressor::create(48000, 2);
    ASSERT_TRUE(made.ok());
    Suppressor& e = *made.value();
    Settings s;
    s.mix = 50;
    s.output = -6;
    s.bypass = true;
    ASSERT_TRUE(e.apply_settings(s).ok());
    // Mix 50 gives 0.5, -6 dB gives 10^(-6/20) ≈ 0.501, and bypass gives 1.
    EXPECT_EQ(e.state().mix_smoother, 0.5f);
    EXPECT_NEAR(e.state().gain_smoother, 0.501f, 0.001f);
    EXPECT_EQ(e.state().bypass_smoother, 1.0f);
    s.mix = 100;
    ASSERT_TRUE(e.apply_settings(s).ok());
    EXPECT_EQ(e.state().mix_smoother, 0.5f);  // left for the per-sample glide

    // After a reset a refused record leaves them waiting; the next accepted one, even equal to
    // the stored record, sets them without a glide.
    e.reset();
    Settings bad = s;
    bad.depth = -1;
    ASSERT_FALSE(e.apply_settings(bad).ok());
    // A refused record must not count as the first one after reset.
    EXPECT_FALSE(e.state().smoothers_initialised);
    EXPECT_EQ(e.state().mix_smoother, 0.5f);
    ASSERT_TRUE(e.apply_settings(s).ok());
    EXPECT_TRUE(e.state().smoothers_initialised);
    // The record equals the stored one, yet it still sets the smoother, from 0.5 straight to 1.
    EXPECT_EQ(e.state().mix_smoother, 1.0f);
}

TEST(SuppressorSettings, ResetThenFullMixNeedsNoGlide) {
    Settings s;
    s.mix = 30;
    auto engine = make_engine(48000, 2, s);
    // make_engine's record was the first accepted one, so 30 % appears as 0.3 at once.
    EXPECT_EQ(engine->state().mix_smoother, 0.3f);
    engine->reset();
    s.mix = 100;
    ASSERT_TRUE(engine->apply_settings(s).ok());
    EXPECT_EQ(engine->state().mix_smoother, 1.0f);
}

// Default band 200 Hz to 16 kHz: weight 0 at or beyond the edges and 1 between 221.95 Hz and 14420
// Hz. 200 × 2^0.15 ≈ 221.9, so each fade spans about 0.15 octave.
TEST(SuppressorSettings, BandCurveFadesInsideTheEdges) {
    auto engine = make_engine(48000, 2);
    const DisplayCurve& band = engine->state().band_curve;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float f = display_bin_hz(k);
        SCOPED_TRACE(f);
        if (f <= 200.0f || f >= 16000.0f) {
            EXPECT_EQ(band[k], 0.0f);
        }
        if (f >= 221.95f && f <= 14420.0f) {
            EXPECT_EQ(band[k], 1.0f);
        }
        // Half weight 0.075 octave inside each edge.
        const float from_low = std::log2(f / 200.0f);
        if (std::fabs(from_low - 0.075f) < 0.01f) {
            EXPECT_NEAR(band[k], 0.5f, 0.1f);
        }
    }

    // Edges closer than two fades: no point reaches full weight.
    Settings s;
    // 1000 to 1200 Hz is about 0.26 octave, less than two 0.15-octave fades, so the fades overlap.
    s.low = 1000;
    s.high = 1200;
    ASSERT_TRUE(engine->apply_settings(s).ok());
    for (float w : engine->state().band_curve) ASSERT_LT(w, 1.0f);
}

// The engine's focus curve must equal focus_curve_db exactly at every 17th display point, with two
// enabled points overlapping at 1000 Hz.
TEST(SuppressorSettings, FocusOffsetPerPoint) {
    Settings s;
    s.focus[1] = {1000.0f, 1.0f, 6.0f, true};
    s.focus[3] = {1000.0f, 0.5f, -6.0f, true};
    auto engine = make_engine(48000, 2, s);
    for (std::size_t k = 0; k < DISPLAY_BINS; k += 17) {
        ASSERT_EQ(engine->state().focus_db[k], focus_curve_db(display_bin_hz(k), s.focus));
    }
}

TEST(SuppressorReset, ReturnsToASilentStartKeepingTheSettings) {
    Settings s;
    s.sharpness = 70;
    s.tone_guard = 50;
    s.focus[0] = {3000.0f, 0.3f, 4.0f, true};
    auto engine = make_engine(96000, 1, s);
    testing::Noise noise;
    // DELTA is on and the input is noise, so rings, templates, envelopes and the snapshot all hold
    // non-zero data before reset.
    for (int i = 0; i < 20000; ++i) engine->process_sample(noise.next(), 0.0f, true);
    ASSERT_TRUE(engine->snapshot_ready());
    EXPECT_EQ(engine->snapshot().channels, 1u);
    const DisplayCurve focus = engine->state().focus_db;

    engine->reset();
    const SuppressorState& st = engine->state();
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (float v : st.input_ring[ch]) ASSERT_EQ(v, 0.0f);
        for (float v : st.output_accumulator[ch]) ASSERT_EQ(v, 0.0f);
        for (float v : st.smoothed_power[ch]) ASSERT_EQ(v, 0.0f);
    }
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        ASSERT_EQ(st.applied_cut[k], 0.0f);
        ASSERT_EQ(st.fixed_template[k], 0.0f);
        ASSERT_EQ(st.tone_mask[k], 0.0f);
        ASSERT_EQ(st.snapshot.spectrum_db[k], -120.0f);
        ASSERT_EQ(st.snapshot.cut_db[k], 0.0f);
    }
    for (float v : st.note_template) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(st.write_pos, 0u);
    EXPECT_EQ(st.hop_counter, 0u);
    EXPECT_EQ(st.envelope_fast, 0.0f);
    EXPECT_EQ(st.envelope_slow, 0.0f);
    EXPECT_EQ(st.transient, 0.0f);
    EXPECT_EQ(st.energy_accumulator, 0.0f);
    EXPECT_EQ(st.input_peak, 0.0f);
    EXPECT_EQ(st.output_peak, 0.0f);
    EXPECT_EQ(st.delta_smoother, 0.0f);
    EXPECT_FALSE(st.smoothers_initialised);
    EXPECT_EQ(st.pitch_tracker.last_estimate_hz, 0.0f);
    EXPECT_FALSE(engine->snapshot_ready());
    // After reset the snapshot shows default channels but this engine's rate and FFT size.
    EXPECT_EQ(engine->snapshot().channels, 2u);
    EXPECT_EQ(engine->snapshot().sample_rate, 96000.0f);
    EXPECT_EQ(engine->snapshot().fft_size, 4096u);
    // Configuration and curves stay.
    EXPECT_EQ(st.settings.sharpness, 70.0f);
    EXPECT_EQ(st.narrow_halfwidth, 1u);
    EXPECT_EQ(st.focus_db, focus);

    // The delayed signal restarts from the cleared rings.
    Settings bypassed = s;
    bypassed.bypass = true;
    // With bypass on, the output is the delay line itself, which shows whether the rings were
    // cleared.
    ASSERT_TRUE(engine->apply_settings(bypassed).ok());
    for (std::uint32_t i = 0; i < engine->fft_size(); ++i) {
        // Each of the first fft_size calls reads a cleared slot; the 0.5 inputs only appear after
        // that.
        ASSERT_EQ(engine->process_sample(0.5f, 0.0f, false).left, 0.0f) << i;
    }
    // After its next frame a mono engine reports one channel.
    EXPECT_EQ(engine->snapshot().channels, 1u);
}

}  // namespace
}  // namespace korvel
